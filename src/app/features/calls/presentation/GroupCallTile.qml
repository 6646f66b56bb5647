import QtQuick
import Zelvo

// One tile of the group call: dark and rounded, the content filling it, the
// label along the bottom over a darkening gradient.
Item {
    id: tile
    property string label
    property Component content: null

    BoxShadow {
        target: frame
        radius: frame.radius
        shadow: ({ color: Qt.rgba(0, 0, 0, 0.35), dx: 0, dy: 4, blur: 18, spread: 0 })
    }
    Rectangle {
        id: frame
        anchors.fill: parent
        radius: 16
        color: "#1a2233"
        border.color: Qt.rgba(1, 1, 1, 0.08)
        border.width: 1
        clip: true

        Loader {
            anchors.fill: parent
            anchors.margins: 1
            sourceComponent: tile.content
        }
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 40
            radius: frame.radius
            gradient: Gradient {
                GradientStop { position: 0.0; color: "transparent" }
                GradientStop { position: 1.0; color: Qt.rgba(0, 0, 0, 0.6) }
            }
        }
        Text {
            objectName: "tileLabel"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: 10
            text: tile.label
            textFormat: Text.PlainText
            color: "#ffffff"
            font.pixelSize: 13
            font.weight: Font.Medium
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }
}
