import QtQuick
import QtQuick.Controls
import Zelvo

// What one story shows, filling its page: the picture, the video stand-in
// or the background with the story's text, and its layers above.
Item {
    id: content
    objectName: "storyContent"
    property var story
    readonly property string kind: story ? Stories.contentKindOf(story) : "background"

    clip: true

    StoryBackgroundFill {
        objectName: "storyBackground"
        anchors.fill: parent
        visible: content.kind === "background"
        background: content.story ? content.story.background : undefined
    }
    Text {
        objectName: "storyText"
        anchors.fill: parent
        anchors.margins: 32
        visible: content.kind === "background"
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        lineHeightMode: Text.ProportionalHeight
        lineHeight: 1.3
        text: content.story ? content.story.text : ""
        color: "white"
        font.pixelSize: 26
        font.weight: Font.DemiBold
    }

    // Decoded at the page's pixels, never at the file's full size.
    ScreenImage {
        id: picture
        objectName: "storyPicture"
        anchors.fill: parent
        visible: content.kind === "image" && status !== Image.Error
        address: content.kind === "image" ? content.story.mediaUrl : ""
    }
    BusyIndicator {
        objectName: "storyPictureLoading"
        anchors.centerIn: parent
        visible: content.kind === "image" && picture.status === Image.Loading
        running: visible
        palette.dark: Qt.rgba(1, 1, 1, 0.54)
    }
    AppIcon {
        objectName: "storyPictureFailed"
        anchors.centerIn: parent
        visible: content.kind === "image" && picture.status === Image.Error
        name: "image-off"
        size: 48
        color: Qt.rgba(1, 1, 1, 0.54)
    }

    Column {
        objectName: "storyVideoUnavailable"
        anchors.centerIn: parent
        width: parent.width - 64
        spacing: 12
        visible: content.kind === "video"
        AppIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: "play-circle"
            size: 56
            color: Qt.rgba(1, 1, 1, 0.7)
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            text: "Видео-история недоступна на этой платформе"
            color: Qt.rgba(1, 1, 1, 0.7)
            font.pixelSize: 15
        }
    }

    Loader {
        anchors.fill: parent
        active: content.story ? content.story.elements.length > 0 : false
        sourceComponent: StoryLayersOverlay {
            elements: content.story.elements
            onOpenLink: url => Stories.openLink(url)
        }
    }
}
