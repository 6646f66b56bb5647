import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zelvo

// One member: avatar, name (" (вы)" on the own row), role label, and for a
// member the signed-in user may manage, a menu button. Tapping another
// member's row opens the profile; the own row does not react.
ItemDelegate {
    id: row
    property double userId: 0
    property string name
    property string initials
    property string avatarUrl
    property string roleLabel
    property bool own: false
    property bool manageable: false
    // The action word of a tap or a menu entry.
    signal chosen(string word)
    // The menu button was pressed: where to open the menu.
    signal menuRequested(Item anchor)

    implicitHeight: 60
    enabled: true
    hoverEnabled: !own
    leftPadding: 16
    rightPadding: 8
    onClicked: if (!row.own) row.chosen("profile")
    background: Rectangle {
        color: row.own ? "transparent" : row.pressed ? Theme.splash : row.hovered ? Theme.hover : "transparent"
    }
    contentItem: RowLayout {
        spacing: 14
        AppAvatar {
            Layout.preferredWidth: 40
            Layout.preferredHeight: 40
            radius: 20
            initials: row.initials
            avatarId: row.userId
            avatarUrl: row.avatarUrl
        }
        Column {
            Layout.fillWidth: true
            spacing: 2
            Text {
                objectName: "memberName"
                width: parent.width
                textFormat: Text.PlainText
                text: DisplayText.cut(row.name)
                elide: Text.ElideRight
                font.pixelSize: 15
                color: Theme.onSurface
            }
            Text {
                objectName: "memberRole"
                width: parent.width
                textFormat: Text.PlainText
                text: DisplayText.cut(row.roleLabel)
                elide: Text.ElideRight
                font.pixelSize: 13
                color: Theme.textSecondary
            }
        }
        AppIconButton {
            id: menuButton
            objectName: "memberMenu"
            visible: row.manageable
            iconName: "dots-vertical"
            tooltip: "Действия"
            onClicked: row.menuRequested(menuButton)
        }
    }
}
