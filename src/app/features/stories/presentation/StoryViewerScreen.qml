import QtQuick
import Zelvo

// The story viewer, until it is built: shows whose stories it was opened
// at. Closing it fetches the feed again, as the viewer will.
Rectangle {
    id: viewer
    objectName: "StoryViewerScreen"
    // StoryGroup values, the whole feed; the group to start at.
    property var groups: []
    property int initialIndex: 0
    readonly property var group: groups && initialIndex >= 0 && initialIndex < groups.length
                                 ? groups[initialIndex] : null

    color: Theme.background
    implicitWidth: 400
    implicitHeight: 700

    Component.onDestruction: Stories.invalidate()

    AppBar {
        id: bar
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        title: "Истории"
    }
    Text {
        objectName: "storyViewerAuthor"
        anchors.centerIn: parent
        width: parent.width - 48
        horizontalAlignment: Text.AlignHCenter
        textFormat: Text.PlainText
        elide: Text.ElideRight
        text: viewer.group ? viewer.group.user.name : ""
        font.pixelSize: 20
        color: Theme.onSurface
    }
}
