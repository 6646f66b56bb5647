import QtQuick
import QtQuick.Layouts
import Zelvo

// The dark rounded bar holding a call's buttons in one row. Drawn in a layer
// of its own, so the buttons' animations do not repaint the video behind.
Item {
    id: bar
    default property alias buttons: row.data
    implicitWidth: row.implicitWidth + 20
    implicitHeight: row.implicitHeight + 20
    layer.enabled: true

    BoxShadow {
        target: plate
        radius: plate.radius
        shadow: ({ color: Qt.rgba(0, 0, 0, 0.35), dx: 0, dy: 8, blur: 24, spread: -6 })
    }
    Rectangle {
        id: plate
        anchors.fill: parent
        radius: height / 2
        color: Qt.rgba(0.07, 0.08, 0.11, 0.82)
        border.color: Qt.rgba(1, 1, 1, 0.08)
        border.width: 1
    }
    RowLayout {
        id: row
        anchors.centerIn: parent
        spacing: 8
    }
}
