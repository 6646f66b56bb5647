import QtQuick
import Zelvo

// The story viewer, until it is built: the first story of the chosen group,
// with its author and a close button. Only groups with stories are played;
// a chosen group without any closes the viewer at once. Closing it fetches
// the feed again, as the viewer will.
Rectangle {
    id: viewer
    objectName: "StoryViewerScreen"
    // StoryGroup values, the whole feed; the group to start at.
    property var groups: []
    property int initialIndex: 0
    readonly property var playlist: Stories.playlist(groups, initialIndex)
    readonly property var group: playlist.startIndex >= 0 ? playlist.groups[playlist.startIndex] : null
    readonly property var story: group ? group.stories[0] : null

    color: "black"
    implicitWidth: 400
    implicitHeight: 700

    Component.onCompleted: if (!group) Qt.callLater(() => Overlays.close(viewer))
    Component.onDestruction: Stories.invalidate()

    StoryContent {
        anchors.fill: parent
        story: viewer.story
    }
    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: 72
        gradient: Gradient {
            GradientStop { position: 0; color: Qt.rgba(0, 0, 0, 0.45) }
            GradientStop { position: 1; color: "transparent" }
        }
    }
    Row {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 12
        spacing: 10
        AppAvatar {
            id: avatar
            width: 32
            height: 32
            radius: 16
            initials: viewer.group ? viewer.group.user.initials : ""
            avatarId: viewer.group ? viewer.group.user.id : 0
        }
        Text {
            objectName: "storyViewerAuthor"
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - avatar.width - closeButton.width - 2 * parent.spacing
            textFormat: Text.PlainText
            elide: Text.ElideRight
            text: viewer.group ? viewer.group.user.name : ""
            font.pixelSize: 15
            font.weight: Font.DemiBold
            color: "white"
        }
        AppIconButton {
            id: closeButton
            objectName: "storyViewerClose"
            anchors.verticalCenter: parent.verticalCenter
            iconName: "x"
            color: "white"
            tooltip: "Закрыть"
            onClicked: Overlays.close(viewer)
        }
    }
}
