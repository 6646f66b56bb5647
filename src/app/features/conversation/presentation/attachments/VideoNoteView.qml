import QtQuick
import Zelvo

// A video note in its bubble: a dark disc with a play icon and the length;
// taps start, pause and resume it in place. Its picture is not drawn.
Item {
    id: note
    objectName: "videoNote"
    property var attachment
    property bool own: false
    readonly property alias videoNoteState: noteState

    implicitWidth: 180
    implicitHeight: 180

    VideoNoteState {
        id: noteState
        url: note.attachment && note.attachment.url ? String(note.attachment.url) : ""
        duration: note.attachment ? note.attachment.duration : undefined
    }

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: Qt.rgba(0, 0, 0, 0.87)
    }

    AppIcon {
        objectName: "videoNoteIcon"
        anchors.centerIn: parent
        name: noteState.icon
        size: 44
        color: "white"
    }

    Rectangle {
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 10
        width: length.implicitWidth + 14
        height: length.implicitHeight + 4
        radius: height / 2
        color: Qt.rgba(0, 0, 0, 0.45)

        Text {
            id: length
            objectName: "videoNoteDuration"
            anchors.centerIn: parent
            textFormat: Text.PlainText
            text: noteState.durationText
            color: "white"
            font.pointSize: 11 * 0.75
        }
    }

    MouseArea {
        objectName: "videoNoteTap"
        anchors.fill: parent
        cursorShape: noteState.failed ? Qt.ArrowCursor : Qt.PointingHandCursor
        onClicked: noteState.toggle()
    }
}
