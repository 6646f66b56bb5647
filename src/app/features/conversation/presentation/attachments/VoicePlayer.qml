import QtQuick
import Zelvo

// A voice message in its bubble: the play/pause circle, the waveform that
// fills as it plays (tap or drag to seek) and the time below it.
Item {
    id: root
    objectName: "voicePlayer"
    property var attachment
    property bool own: false

    readonly property color ink: own ? Theme.bubbleOutText : Theme.bubbleInText
    readonly property alias voiceState: voice

    implicitWidth: 232
    implicitHeight: Math.max(button.height, column.implicitHeight)

    VoicePlayerState {
        id: voice
        attachmentId: root.attachment && root.attachment.id ? root.attachment.id : 0
        url: root.attachment && root.attachment.url ? root.attachment.url : ""
        duration: root.attachment && root.attachment.duration ? root.attachment.duration : 0
        item: root
    }

    Rectangle {
        id: button
        objectName: "voiceButton"
        width: 40
        height: 40
        radius: 20
        anchors.verticalCenter: parent.verticalCenter
        color: Qt.rgba(root.ink.r, root.ink.g, root.ink.b, root.ink.a * 0.15)

        AuthProgressRing {
            objectName: "voiceSpinner"
            visible: voice.spinning
            anchors.centerIn: parent
            size: 18
            stroke: 2
            color: root.ink
        }
        AppIcon {
            objectName: "voiceIcon"
            visible: !voice.spinning
            anchors.centerIn: parent
            name: voice.icon
            size: 24
            color: root.ink
        }
        // The spinner is inside too: a tap on it reaches the toggle, which
        // ignores it while loading.
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: voice.toggle()
        }
    }

    Column {
        id: column
        x: button.width + 10
        width: root.width - x
        anchors.verticalCenter: parent.verticalCenter
        spacing: 3

        Waveform {
            objectName: "voiceWaveform"
            width: parent.width
            height: 22
            seed: voice.attachmentId
            progress: voice.waveformProgress
            color: root.ink
            onSeekRequested: (fraction) => voice.seekTo(fraction)
        }
        Text {
            objectName: "voiceTime"
            textFormat: Text.PlainText
            text: voice.timeLabel
            font.pixelSize: 12
            color: root.ink
            opacity: 0.75
        }
    }
}
