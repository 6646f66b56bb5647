import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zelvo

// The info page of a conversation: the title by type, the settings button
// for owners and admins, the hero and the body of its kind.
Rectangle {
    id: page
    objectName: "conversationInfoScreen"
    property var conversationId: 0
    implicitWidth: 520
    implicitHeight: 560
    color: Theme.background

    ConversationInfoState {
        id: info
        conversationId: Number(page.conversationId)
    }
    readonly property alias info: info

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        AppBar {
            Layout.fillWidth: true
            title: info.title
            AppIconButton {
                objectName: "infoSettings"
                visible: info.showsSettings
                iconName: "sliders"
                tooltip: "Настройки беседы"
                onClicked: Overlays.showAppModal(settings, { maxWidth: 520, properties: { conversationId: page.conversationId } })
            }
        }

        Flickable {
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentHeight: column.implicitHeight + 32
            clip: true
            ScrollBar.vertical: AppScrollBar {}

            Column {
                id: column
                y: 24
                width: parent.width
                spacing: 10

                Item {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 96
                    height: 96
                    AppAvatar {
                        visible: info.body !== "saved"
                        anchors.fill: parent
                        radius: 48
                        initials: info.initials
                        avatarId: Number(page.conversationId)
                        avatarUrl: info.avatarUrl
                    }
                    Rectangle {
                        objectName: "infoSavedBadge"
                        visible: info.body === "saved"
                        anchors.fill: parent
                        radius: 48
                        color: Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, 0.14)
                        AppIcon { anchors.centerIn: parent; name: "bookmark"; size: 44; color: Theme.primary }
                    }
                }
                Text {
                    objectName: "infoName"
                    width: parent.width - 48
                    anchors.horizontalCenter: parent.horizontalCenter
                    horizontalAlignment: Text.AlignHCenter
                    textFormat: Text.PlainText
                    text: DisplayText.cut(info.name)
                    elide: Text.ElideRight
                    font.pixelSize: 20
                    font.weight: Font.DemiBold
                    color: Theme.onSurface
                }
                Text {
                    objectName: "infoSecondLine"
                    visible: text.length > 0
                    anchors.horizontalCenter: parent.horizontalCenter
                    textFormat: Text.PlainText
                    text: info.secondLine
                    font.pixelSize: 14
                    color: Theme.textSecondary
                }
                Text {
                    objectName: "infoSavedText"
                    visible: info.body === "saved"
                    width: parent.width - 48
                    anchors.horizontalCenter: parent.horizontalCenter
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                    text: "Сохраняйте сюда сообщения, файлы и ссылки — они видны только вам."
                    font.pixelSize: 14
                    color: Theme.textSecondary
                }
                Column {
                    visible: info.description.length > 0 && info.body === "group"
                    x: 16
                    width: parent.width - 32
                    spacing: 4
                    Text {
                        textFormat: Text.PlainText
                        text: "Описание"
                        font.pixelSize: 13
                        font.weight: Font.DemiBold
                        color: Theme.primary
                    }
                    Text {
                        objectName: "infoDescription"
                        width: parent.width
                        wrapMode: Text.Wrap
                        textFormat: Text.PlainText
                        text: DisplayText.cut(info.description)
                        font.pixelSize: 14
                        color: Theme.onSurface
                    }
                }
            }
        }
    }

    Component { id: settings; ConversationSettingsScreen {} }
}
