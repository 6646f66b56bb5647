import QtQuick
import QtQuick.Controls
import Zelvo

// One row of the contacts list: a registered contact (its avatar, the
// contact's own name for them, "@username"), the caption before those to
// invite, or a contact to invite with its "Пригласить" button.
Item {
    id: tile
    required property int index
    required property string kind
    required property string title
    required property string subtitle
    required property string initials
    required property double avatarId
    required property string avatarUrl
    required property double userId
    required property bool tappable
    signal open(double userId)
    signal invite(int row)

    objectName: "contactRow_" + index
    height: kind === "header" ? caption.implicitHeight + 28 : 64

    Text {
        id: caption
        objectName: "contactsSectionHeader"
        visible: tile.kind === "header"
        x: 16
        y: 20
        width: parent.width - 32
        textFormat: Text.PlainText
        text: tile.kind === "header" ? tile.title : ""
        // Wrapped, not cut: the heading ends with the count.
        wrapMode: Text.Wrap
        font.pixelSize: 12
        font.weight: Font.DemiBold
        color: Theme.onSurfaceVariant
    }

    Rectangle {
        anchors.fill: parent
        visible: tile.kind !== "header"
        color: tap.hovered && tile.tappable ? Theme.hover : "transparent"
    }
    HoverHandler { id: tap; enabled: tile.kind === "registered" }
    TapHandler {
        enabled: tile.tappable
        onTapped: tile.open(tile.userId)
    }

    Item {
        id: lead
        visible: tile.kind !== "header"
        x: 16
        width: 44
        height: 44
        anchors.verticalCenter: parent.verticalCenter
        AppAvatar {
            anchors.fill: parent
            visible: tile.kind === "registered"
            radius: 22
            initials: tile.initials
            avatarId: tile.avatarId
            avatarUrl: tile.kind === "registered" ? tile.avatarUrl : ""
        }
        Rectangle {
            anchors.fill: parent
            visible: tile.kind === "invite"
            radius: 22
            color: Theme.inputFill
            AppIcon {
                anchors.centerIn: parent
                name: "user"
                size: 22
                color: Theme.iconColor
            }
        }
    }
    Column {
        visible: tile.kind !== "header"
        anchors.left: lead.right
        anchors.leftMargin: 14
        anchors.right: inviteButton.visible ? inviteButton.left : parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        Text {
            objectName: "contactTitle_" + tile.index
            width: parent.width
            textFormat: Text.PlainText
            text: tile.title
            elide: Text.ElideRight
            font.pixelSize: 15
            font.weight: Font.Medium
            color: Theme.onSurface
        }
        Text {
            objectName: "contactSubtitle_" + tile.index
            width: parent.width
            visible: text.length > 0
            textFormat: Text.PlainText
            text: tile.subtitle
            elide: Text.ElideRight
            font.pixelSize: 13
            color: Theme.textSecondary
        }
    }
    AbstractButton {
        id: inviteButton
        objectName: "contactInvite_" + tile.index
        visible: tile.kind === "invite"
        anchors.right: parent.right
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        hoverEnabled: true
        implicitHeight: 36
        implicitWidth: inviteLabel.implicitWidth + 24
        text: "Пригласить"
        onClicked: tile.invite(tile.index)
        background: Rectangle { radius: 8; color: inviteButton.hovered ? Theme.hover : "transparent" }
        contentItem: Text {
            id: inviteLabel
            textFormat: Text.PlainText
            text: inviteButton.text
            color: Theme.primary
            font.pixelSize: 14
            font.weight: Font.DemiBold
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
    }
}
