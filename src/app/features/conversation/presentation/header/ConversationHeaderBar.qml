import QtQuick
import QtQuick.Controls
import Zelvo

// The bar's title: avatar, name and the status line; a tap opens the
// conversation's info screen.
AbstractButton {
    id: root
    objectName: "conversationHeader"
    property var conversationId: 0
    property bool typing: false
    // The name line; the screen passes its own (with the loading and error stand-ins).
    property string title: header.name
    readonly property alias header: header
    hoverEnabled: true
    padding: 0
    implicitHeight: 44

    ConversationHeaderView {
        id: header
        conversationId: Number(root.conversationId)
        typing: root.typing
    }

    onClicked: Overlays.showAppModal("ConversationInfoScreen",
                                     { maxWidth: 520, properties: { conversationId: root.conversationId } })

    background: Item {}
    contentItem: Row {
        spacing: 12
        AppAvatar {
            id: avatar
            objectName: "conversationAvatar"
            anchors.verticalCenter: parent.verticalCenter
            visible: header.loaded
            width: 36
            height: 36
            radius: 18
            initials: header.initials
            avatarId: Number(root.conversationId)
            avatarUrl: header.avatarUrl
        }
        Column {
            anchors.verticalCenter: parent.verticalCenter
            width: root.width - (avatar.visible ? avatar.width + 12 : 0)
            spacing: 1
            Text {
                objectName: "conversationTitle"
                width: parent.width
                textFormat: Text.PlainText
                text: DisplayText.cut(root.title)
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: 16
                font.weight: Font.DemiBold
                color: Theme.onSurface
            }
            Row {
                objectName: "typingLine"
                visible: header.statusKind === "typing"
                spacing: 4
                Text {
                    objectName: "typingText"
                    textFormat: Text.PlainText
                    text: header.statusText
                    font.pixelSize: 12
                    color: Theme.primary
                }
                TypingDots {
                    anchors.verticalCenter: parent.verticalCenter
                    anchors.verticalCenterOffset: 2
                    color: Theme.primary
                    dotSize: 4
                }
            }
            Text {
                objectName: "statusLine"
                visible: header.statusKind !== "typing" && header.statusText.length > 0
                textFormat: Text.PlainText
                text: header.statusText
                font.pixelSize: 12
                color: Theme.onSurfaceVariant
            }
        }
    }
}
