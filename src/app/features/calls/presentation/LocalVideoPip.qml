import QtQuick
import Zelvo

// The small tile of the own camera or shared screen; no space before the
// first frame.
Item {
    id: pip
    property QtObject renderer: null
    property bool mirror: false
    readonly property size tile: CallVideo.tileSize(view.aspectRatio)

    implicitWidth: view.hasFrame ? tile.width : 0
    implicitHeight: view.hasFrame ? tile.height : 0
    width: implicitWidth
    height: implicitHeight

    Rectangle {
        id: clip
        anchors.fill: parent
        visible: view.hasFrame
        radius: 16
        color: "#000000"

        CallVideoView {
            id: view
            objectName: "localVideoView"
            anchors.fill: parent
            renderer: pip.renderer
            mirror: pip.mirror
            cornerRadius: 16
        }
    }
    Rectangle {
        anchors.fill: parent
        visible: view.hasFrame
        radius: 16
        color: "transparent"
        border.color: Qt.rgba(1, 1, 1, 0.22)
        border.width: 1
    }
}
