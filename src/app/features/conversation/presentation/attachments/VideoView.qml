import QtQuick
import Zelvo

// A video attachment in its bubble: a dark tile with a play badge; a tap
// opens the full-screen player page.
Rectangle {
    id: tile
    objectName: "videoTile"
    property var attachment
    property bool own: false

    implicitWidth: 220
    implicitHeight: 140
    radius: 12
    color: Qt.rgba(0, 0, 0, 0.87)

    VideoTileState {
        id: tileState
        url: tile.attachment && tile.attachment.url ? String(tile.attachment.url) : ""
    }

    Rectangle {
        anchors.centerIn: parent
        width: 52
        height: 52
        radius: 26
        color: Qt.rgba(1, 1, 1, 0.24)

        AppIcon {
            anchors.centerIn: parent
            name: "play"
            size: 34
            color: "white"
        }
    }

    // A page over everything (also over a modal the tile lies in), with the
    // headers as they are at the tap.
    function open() {
        Overlays.pushRoute("VideoPlayerPage", { transitionMs: Motion.pageMs, closeTransitionMs: Motion.pageMs,
                                                properties: tileState.pageProperties() })
    }

    MouseArea {
        objectName: "videoTileTap"
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: tile.open()
    }
}
