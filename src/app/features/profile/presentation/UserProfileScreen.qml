import QtQuick
import Zelvo

// Another user's profile: for now the avatar, the name and the handle.
Item {
    id: root
    objectName: "UserProfileScreen"
    property double userId: 0
    property string userName
    property string userHandle
    property string userInitials: "?"
    property string userAvatarUrl

    implicitWidth: 360
    implicitHeight: 420

    AppBar {
        id: bar
        width: parent.width
        title: "Профиль"
    }
    Column {
        anchors.top: bar.bottom
        anchors.topMargin: 24
        anchors.horizontalCenter: parent.horizontalCenter
        width: parent.width - 48
        spacing: 8
        AppAvatar {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 88
            height: 88
            radius: 44
            initials: root.userInitials
            avatarId: root.userId
            avatarUrl: root.userAvatarUrl
        }
        Text {
            objectName: "profileName"
            width: parent.width
            textFormat: Text.PlainText
            text: root.userName
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            font.pixelSize: 21
            font.weight: Font.Bold
            color: Theme.onSurface
        }
        Text {
            visible: root.userHandle.length > 0
            width: parent.width
            textFormat: Text.PlainText
            text: "@" + root.userHandle
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: 14
            color: Theme.textSecondary
        }
    }
}
