import QtQuick
import Zelvo

// One attachment of a message: a sticker, a thumbnail that opens the photo
// viewer, a voice message, a video note, a video tile or a file row. Only
// the chosen view is made.
Item {
    id: root
    objectName: "attachmentView"
    property var attachment
    // The message is the signed-in user's own: the file row takes the own
    // bubble's text colour.
    property bool own: false

    readonly property string view: attachment ? AttachmentViews.viewOf(attachment) : "file"
    readonly property color ink: own ? Theme.bubbleOutText : Theme.bubbleInText

    implicitWidth: loader.item ? loader.item.implicitWidth : 0
    implicitHeight: loader.item ? loader.item.implicitHeight : 0

    function openViewer() {
        if (!root.attachment)
            return
        Overlays.pushRoute("PhotoViewer", { properties: { url: root.attachment.url } })
    }

    Loader {
        id: loader
        width: root.width
        height: root.height
        sourceComponent: {
            switch (root.view) {
            case "sticker": return stickerView
            case "image": return imageView
            case "voice": return voiceView
            case "videoNote": return videoNoteView
            case "video": return videoView
            default: return fileView
            }
        }
    }

    Component {
        id: stickerView
        StickerImage {
            objectName: "attachmentSticker"
            size: 160
            url: root.attachment ? root.attachment.url : ""
            mime: root.attachment && root.attachment.mime ? root.attachment.mime : ""
        }
    }

    Component {
        id: voiceView
        VoicePlayer {
            attachment: root.attachment
            own: root.own
        }
    }

    Component {
        id: videoNoteView
        VideoNoteView {
            attachment: root.attachment
        }
    }

    Component {
        id: videoView
        VideoView {
            attachment: root.attachment
        }
    }

    Component {
        id: imageView
        Item {
            id: box
            objectName: "attachmentImage"
            readonly property bool loaded: picture.status === AttachmentPicture.Ready
            readonly property bool failed: picture.status === AttachmentPicture.Error
            readonly property bool loading: !loaded && !failed
            readonly property color plate: Theme.surfaceContainerHighest.a > 0 ? Theme.surfaceContainerHighest : Theme.surface
            implicitWidth: 220
            implicitHeight: loaded ? Math.max(1, Math.round(220 * picture.aspectRatio)) : (failed ? 120 : 160)

            AttachmentPicture {
                id: picture
                objectName: "thumbnail"
                anchors.fill: parent
                visible: box.loaded
                radius: 12
                fillMode: AttachmentPicture.Cover
                decodeWidth: 220
                url: root.attachment ? AttachmentViews.thumbnailOf(root.attachment) : ""
            }
            Rectangle {
                objectName: "thumbnailLoading"
                visible: box.loading
                anchors.fill: parent
                radius: 12
                color: box.plate
                ArcSpinner {
                    anchors.centerIn: parent
                    running: parent.visible
                    color: Theme.primary
                }
            }
            Rectangle {
                objectName: "thumbnailFailed"
                visible: box.failed
                anchors.fill: parent
                radius: 12
                color: box.plate
                AppIcon {
                    objectName: "thumbnailFailedIcon"
                    anchors.centerIn: parent
                    name: "image-off"
                    size: 24
                    color: Theme.onSurfaceVariant
                }
            }
            TapHandler {
                onTapped: root.openViewer()
            }
            HoverHandler { cursorShape: Qt.PointingHandCursor }
        }
    }

    Component {
        id: fileView
        Item {
            objectName: "attachmentFile"
            implicitWidth: 30 + 8 + Math.max(fileName.implicitWidth, fileSize.visible ? fileSize.implicitWidth : 0)
            implicitHeight: Math.max(30, texts.implicitHeight)
            AppIcon {
                id: fileIcon
                anchors.verticalCenter: parent.verticalCenter
                name: "file"
                size: 30
                color: root.ink
            }
            Column {
                id: texts
                anchors.left: fileIcon.right
                anchors.leftMargin: 8
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                Text {
                    id: fileName
                    objectName: "fileName"
                    width: parent.width
                    textFormat: Text.PlainText
                    text: AttachmentViews.fileLabelOf(root.attachment)
                    font.pixelSize: 14
                    font.weight: Font.Medium
                    maximumLineCount: 1
                    elide: Text.ElideRight
                    color: root.ink
                }
                Text {
                    id: fileSize
                    objectName: "fileSize"
                    visible: text.length > 0
                    width: parent.width
                    textFormat: Text.PlainText
                    text: AttachmentViews.sizeLabelOf(root.attachment)
                    font.pixelSize: 12
                    maximumLineCount: 1
                    color: Qt.rgba(root.ink.r, root.ink.g, root.ink.b, root.ink.a * 0.7)
                }
            }
        }
    }
}
