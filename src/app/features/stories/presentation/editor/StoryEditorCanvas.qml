import QtQuick
import Zelvo

// The largest centred 9:16 box in the space: the background (the picked
// video's stand-in, the photo never enlarged, or the background colours)
// and the layers over it. A tap that no layer takes clears the selection and
// closes the emoji tray.
Item {
    id: area
    property StoryEditorState editor
    // What lies around the canvas, for its rounded corners.
    property color screenColor: "black"
    readonly property alias box: box

    Rectangle {
        id: box
        objectName: "storyCanvasBox"
        anchors.centerIn: parent
        width: Math.min(area.width, area.height * 0.5625)
        height: width / 0.5625
        radius: 14
        color: "black"
        clip: true
        readonly property real storyScale: width / 360

        StoryBackgroundFill {
            objectName: "storyCanvasBackground"
            anchors.fill: parent
            visible: !area.editor.hasMedia
            background: area.editor.background
        }
        Image {
            id: photo
            objectName: "storyCanvasPhoto"
            anchors.centerIn: parent
            visible: area.editor.photoPath.length > 0
            source: area.editor.photoUrl
            asynchronous: true
            smooth: true
            // Shrunk to fit when larger than the box, never enlarged.
            readonly property real fit: implicitWidth > 0 && implicitHeight > 0
                                        ? Math.min(1, box.width / implicitWidth, box.height / implicitHeight) : 1
            width: implicitWidth * fit
            height: implicitHeight * fit
        }
        Column {
            objectName: "storyCanvasVideo"
            anchors.centerIn: parent
            width: parent.width - 32
            spacing: 10
            visible: area.editor.videoPath.length > 0
            AppIcon {
                anchors.horizontalCenter: parent.horizontalCenter
                name: "film"
                size: 44
                color: Qt.rgba(1, 1, 1, 0.6)
            }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                text: "Видео выбрано (превью недоступно)"
                font.pixelSize: 14
                color: Qt.rgba(1, 1, 1, 0.6)
            }
        }

        MouseArea {
            objectName: "storyCanvasTap"
            anchors.fill: parent
            onClicked: area.editor.tapCanvas()
        }

        Repeater {
            model: area.editor.layers
            delegate: StoryEditableLayer {
                editor: area.editor
                canvas: box
                storyScale: box.storyScale
            }
        }

        // The software renderer clips square: the screen's black laid over
        // the corners outside the rounding (a ring whose inner edge is the
        // box's rounded outline; its outer part falls outside the clip).
        Rectangle {
            objectName: "storyCanvasCorners"
            anchors.fill: parent
            anchors.margins: -border.width
            radius: box.radius + border.width
            color: "transparent"
            border.width: 8
            border.color: area.screenColor
            antialiasing: true
        }
    }
}
