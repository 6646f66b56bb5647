import QtQuick

// A circle painted with its colours from left to right, outlined in white
// when selected.
Item {
    id: dot
    property var colors: []
    property bool selected: false
    signal tapped()
    width: 34
    height: 34

    Canvas {
        id: paint
        anchors.fill: parent
        anchors.margins: 3
        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            const g = ctx.createLinearGradient(0, 0, width, 0)
            const n = dot.colors.length
            for (let i = 0; i < n; ++i) g.addColorStop(n > 1 ? i / (n - 1) : 0, dot.colors[i])
            ctx.fillStyle = g
            ctx.beginPath()
            ctx.arc(width / 2, height / 2, width / 2, 0, 2 * Math.PI)
            ctx.fill()
        }
    }
    onColorsChanged: paint.requestPaint()
    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: "transparent"
        border.width: 2
        border.color: dot.selected ? "white" : Qt.rgba(1, 1, 1, 0.2)
    }
    MouseArea { anchors.fill: parent; onClicked: dot.tapped() }
}
