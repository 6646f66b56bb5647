import QtQuick
import QtQuick.Controls
import Zelvo

// Who watched an own story: fetched when the sheet opens, dropped with it.
Item {
    id: sheet
    objectName: "storyViewersSheet"
    property var storyId: 0
    implicitWidth: 420
    implicitHeight: 300

    StoryViewersList {
        id: list
        storyId: sheet.storyId
    }

    BusyIndicator {
        objectName: "storyViewersLoading"
        anchors.centerIn: parent
        visible: list.status === "loading"
        running: visible
    }
    Text {
        objectName: "storyViewersMessage"
        anchors.centerIn: parent
        visible: list.status === "failed" || list.status === "empty"
        text: list.message
        textFormat: Text.PlainText
        font.pixelSize: 15
        color: Theme.textSecondary
    }
    AppListView {
        objectName: "storyViewersRows"
        anchors.fill: parent
        anchors.topMargin: 8
        visible: list.status === "list"
        clip: true
        model: list.rows
        delegate: Item {
            required property var modelData
            width: ListView.view.width
            height: 52
            AppAvatar {
                id: avatar
                x: 16
                anchors.verticalCenter: parent.verticalCenter
                width: 36
                height: 36
                radius: 18
                initials: modelData.initials
                avatarId: modelData.id
                avatarUrl: modelData.avatarUrl
            }
            Text {
                anchors.left: avatar.right
                anchors.leftMargin: 12
                anchors.right: parent.right
                anchors.rightMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                text: modelData.name
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: 15
                color: Theme.onSurface
            }
        }
    }
}
