import QtQuick
import QtQuick.Controls
import Zelvo

// A video full screen: a spinner while its player is set up, then the
// picture in a square box with a scrub bar; a fixed text when it cannot
// play. It plays once; the close button always works.
Rectangle {
    id: page
    objectName: "videoPlayerPage"
    property string url
    property var headers: ({})
    readonly property alias playerState: pageState

    signal closed()

    color: "black"

    VideoPlayerPageState {
        id: pageState
        url: page.url
        headers: page.headers
    }
    Component.onCompleted: pageState.start()

    function close() {
        page.closed()
        Overlays.close(page)
    }

    Text {
        objectName: "videoUnavailable"
        anchors.centerIn: parent
        width: Math.min(implicitWidth, parent.width - 32)
        visible: pageState.failed
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        text: pageState.failedText
        color: Qt.rgba(1, 1, 1, 0.7)
        font.pointSize: 15 * 0.75
    }

    BusyIndicator {
        objectName: "videoLoading"
        anchors.centerIn: parent
        visible: !pageState.failed && pageState.player === null
        running: visible
    }

    Item {
        id: box
        objectName: "videoBox"
        anchors.centerIn: parent
        width: Math.min(parent.width, parent.height)
        height: width
        visible: pageState.player !== null && !pageState.failed

        VideoSurface {
            objectName: "videoSurface"
            anchors.fill: parent
            playback: pageState.player
        }

        MouseArea {
            objectName: "videoToggle"
            anchors.fill: parent
            onClicked: pageState.toggle()
        }

        // The scrub bar, 5 px above the box's lower edge; its touch strip is
        // taller than the bar it draws.
        Item {
            id: scrub
            objectName: "videoScrub"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 5
            height: 4

            Rectangle {
                anchors.fill: parent
                radius: 2
                color: Qt.rgba(200 / 255, 200 / 255, 200 / 255, 0.5)
            }
            Rectangle {
                objectName: "videoPlayed"
                width: parent.width * pageState.progress
                height: parent.height
                radius: 2
                color: Qt.rgba(1, 0, 0, 0.7)
            }
            MouseArea {
                objectName: "videoScrubArea"
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                height: 24
                preventStealing: true
                onPressed: (mouse) => pageState.seekTo(mouse.x / width)
                onPositionChanged: (mouse) => pageState.seekTo(mouse.x / width)
            }
        }
    }

    AppIconButton {
        objectName: "videoClose"
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.topMargin: 8
        anchors.rightMargin: 8
        iconName: "x"
        iconSize: 24
        color: "white"
        z: 2
        onClicked: page.close()
    }
}
