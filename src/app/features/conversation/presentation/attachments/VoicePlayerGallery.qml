import QtQuick
import Zelvo

// Voice messages in both bubbles, unplayed and part-played (a look at them).
Rectangle {
    id: gallery
    objectName: "voicePlayerGallery"
    color: Theme.chatBackground

    readonly property var samples: [
        { mine: false, attachment: { id: 101, url: "", duration: 7 } },
        { mine: true, attachment: { id: 102, url: "", duration: 75 } },
        { mine: false, attachment: { id: 103, url: "" } }
    ]

    Column {
        anchors.fill: parent
        anchors.margins: 20
        spacing: 12
        Repeater {
            model: gallery.samples
            Rectangle {
                required property var modelData
                width: player.implicitWidth + 24
                height: player.implicitHeight + 20
                radius: 16
                color: modelData.mine ? Theme.bubbleOut : Theme.bubbleIn
                VoicePlayer {
                    id: player
                    x: 12
                    y: 10
                    own: parent.modelData.mine
                    attachment: parent.modelData.attachment
                }
            }
        }
        // The bars as they fill, in both colours.
        Repeater {
            model: [false, true]
            Rectangle {
                required property bool modelData
                width: 206
                height: 42
                radius: 16
                color: modelData ? Theme.bubbleOut : Theme.bubbleIn
                Waveform {
                    x: 12
                    y: 10
                    width: 182
                    height: 22
                    seed: 4242
                    progress: 0.4
                    color: parent.modelData ? Theme.bubbleOutText : Theme.bubbleInText
                }
            }
        }
    }
}
