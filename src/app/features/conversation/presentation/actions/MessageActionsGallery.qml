import QtQuick
import QtQuick.Layouts
import Zelvo

// The message menus, the pinned and forward sheets and the admin log side by
// side, for looking at them (render_screen --page MessageActionsGallery).
Rectangle {
    id: gallery
    color: Theme.background
    readonly property var items: [
        { value: "reply", label: "Ответить", icon: "reply", destructive: false },
        { value: "copy", label: "Копировать", icon: "copy", destructive: false },
        { value: "forward", label: "Переслать", icon: "forward", destructive: false },
        { value: "pin", label: "Открепить", icon: "pin", destructive: false },
        { value: "readers", label: "Кто прочитал", icon: "check-check", destructive: false },
        { value: "delete", label: "Удалить", icon: "trash", destructive: true }
    ]

    component Card: Rectangle {
        default property alias content: slot.data
        Layout.alignment: Qt.AlignTop
        radius: 16
        color: Theme.surface
        border.color: Theme.divider
        clip: true
        Item { id: slot; anchors.fill: parent }
    }

    RowLayout {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 16
        ColumnLayout {
            Layout.alignment: Qt.AlignTop
            spacing: 16
            Card {
                Layout.preferredWidth: 320
                Layout.preferredHeight: sheet.implicitHeight
                MessageMenuSheet { id: sheet; width: parent.width; items: gallery.items; reactions: MessageReactionsList.quick }
            }
        }
        ColumnLayout {
            Layout.alignment: Qt.AlignTop
            spacing: 16
            Card {
                Layout.preferredWidth: 224
                Layout.preferredHeight: 48 + 6 * 40 + 12
                Column {
                    width: parent.width
                    MessageMenuHeader { width: parent.width }
                    Repeater {
                        model: gallery.items
                        Row {
                            required property var modelData
                            height: 40
                            leftPadding: 14
                            spacing: 12
                            AppIcon { anchors.verticalCenter: parent.verticalCenter; name: parent.modelData.icon; size: 20
                                      color: parent.modelData.destructive ? Theme.error : Theme.iconColor }
                            Text { anchors.verticalCenter: parent.verticalCenter; textFormat: Text.PlainText
                                   text: parent.modelData.label; font.pixelSize: 14
                                   color: parent.modelData.destructive ? Theme.error : Theme.onSurface }
                        }
                    }
                }
            }
            Card {
                Layout.preferredWidth: 224
                Layout.preferredHeight: 40
                Row {
                    anchors.centerIn: parent
                    spacing: 10
                    LiveDot { anchors.verticalCenter: parent.verticalCenter }
                    CallAvatars {
                        anchors.verticalCenter: parent.verticalCenter
                        avatars: [{ id: 1, initials: "А", avatarUrl: "" }, { id: 2, initials: "Б", avatarUrl: "" },
                                  { id: 3, initials: "В", avatarUrl: "" }, { id: 4, initials: "Г", avatarUrl: "" }]
                        extra: 3
                        contentWidth: 98
                    }
                }
            }
        }
        ColumnLayout {
            Layout.alignment: Qt.AlignTop
            spacing: 16
            Card {
                Layout.preferredWidth: 340
                Layout.preferredHeight: pins.implicitHeight
                PinnedBannerSheet {
                    id: pins
                    width: parent.width
                    rows: [{ id: 1, author: "Вера Кузнецова", preview: "Глава 14: обсудим в четверг" },
                           { id: 2, author: "—", preview: "Очень длинный текст закреплённого сообщения, который занимает больше двух строк в листе и обрезается многоточием в конце" }]
                }
            }
            Card {
                Layout.preferredWidth: 340
                Layout.preferredHeight: 260
                ForwardSheet {
                    width: parent.width
                    height: 260
                    targets: [{ id: 1, name: "Работа", initials: "Р", avatarUrl: "" },
                              { id: 2, name: "Книжный клуб", initials: "КК", avatarUrl: "" },
                              { id: 3, name: "Борис Петров", initials: "БП", avatarUrl: "" }]
                }
            }
        }
    }
}
