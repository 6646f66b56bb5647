import QtQuick
import Zelvo

// The video tile, the note (as it starts and once it failed) and the player
// page that cannot play, in bubbles (a look at them).
Rectangle {
    id: gallery
    objectName: "videoGallery"
    color: Theme.chatBackground

    Row {
        x: 20
        y: 20
        spacing: 16

        Column {
            spacing: 16
            Rectangle {
                width: tile.width + 12
                height: tile.height + 12
                radius: 16
                color: Theme.bubbleIn
                VideoView { id: tile; anchors.centerIn: parent; attachment: ({ url: "" }) }
            }
            Row {
                spacing: 16
                Rectangle {
                    width: 192
                    height: 192
                    radius: 16
                    color: Theme.bubbleOut
                    VideoNoteView { anchors.centerIn: parent; own: true; attachment: ({ url: "", duration: 75 }) }
                }
                Rectangle {
                    width: 192
                    height: 192
                    radius: 16
                    color: Theme.bubbleIn
                    // Without a video service here, a tap fails at once.
                    VideoNoteView {
                        id: failedNote
                        anchors.centerIn: parent
                        attachment: ({ url: "" })
                        Component.onCompleted: failedNote.videoNoteState.toggle()
                    }
                }
            }
        }

        VideoPlayerPage {
            width: 360
            height: 420
            url: ""
        }
    }
}
