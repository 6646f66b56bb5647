import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zelvo

// All of the shared UI kit on one page, in the theme in force. Not
// reachable from the product: tests and the render tool open it by name.
Rectangle {
    id: gallery
    objectName: "kitGallery"
    // "modal", "sheet", "portrait", "popover" or "snack": opened once shown,
    // so a rendered picture can show it.
    property string demo: ""
    property var lastResult: undefined

    color: Theme.background

    Component.onCompleted: if (demo.length > 0) Qt.callLater(openDemo, demo)

    function openDemo(kind) {
        const done = (value) => gallery.lastResult = value
        if (kind === "modal")
            Overlays.showAppModal(demoPage, {}, done)
        else if (kind === "sheet")
            Overlays.showAppSheet(demoSheet, {}, done)
        else if (kind === "portrait")
            Overlays.showPortraitModal(demoPage, {}, done)
        else if (kind === "popover")
            Overlays.showAppPopover(Overlays.anchorRectOf(popoverButton), demoItems, 236, { side: "below" }, done)
        else if (kind === "snack")
            Overlays.showSnackBar("Не удалось отправить: нет соединения с сервером.")
    }

    readonly property var demoItems: [
        { value: "pin", label: "Закрепить", icon: "pin" },
        { value: "mute", label: "Отключить уведомления", icon: "bell-off" },
        { value: "archive", label: "В архив", icon: "archive" },
        { value: "clear", label: "Очистить историю", icon: "eraser" },
        { value: "delete", label: "Удалить чат", icon: "trash", destructive: true }
    ]

    Component {
        id: demoPage
        // Transparent: the card, page or sheet gives the surface (and the
        // rounded corners).
        Item {
            objectName: "demoPage"
            implicitHeight: 420
            AppBar {
                id: demoBar
                width: parent.width
                title: "Настройки"
            }
            Column {
                anchors.top: demoBar.bottom
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.margins: 20
                spacing: 14
                AppTextField { width: parent.width; label: "Имя"; iconName: "user"; text: "Анна Петрова" }
                AppTextField { width: parent.width; hint: "Латиница, цифры и _, от 3 символов"; iconName: "at-sign" }
                AppButton { width: parent.width; text: "Сохранить"; onClicked: Overlays.close(this, "saved") }
            }
        }
    }

    Component {
        id: demoSheet
        Column {
            id: demoColumn
            objectName: "demoSheet"
            bottomPadding: 8
            Repeater {
                model: gallery.demoItems
                PopoverRow {
                    required property var modelData
                    width: demoColumn.width
                    implicitHeight: 52
                    row: ({ label: modelData.label, icon: modelData.icon, hasIcon: true,
                            labelColor: modelData.destructive ? Theme.error : Theme.onSurface,
                            iconColor: modelData.destructive ? Theme.error : Theme.textSecondary })
                    onChosen: Overlays.close(this, modelData.value)
                }
            }
        }
    }

    AppBar {
        id: bar
        width: parent.width
        title: "Набор элементов"
        AppIconButton {
            objectName: "themeToggle"
            iconName: Theme.isDark ? "sun" : "moon"
            tooltip: "Тема"
            size: 44
            onClicked: Theme.setModeName(Theme.isDark ? "light" : "dark")
        }
    }

    Flickable {
        anchors.top: bar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        contentHeight: columns.implicitHeight + 32
        clip: true
        ScrollBar.vertical: AppScrollBar {}

        RowLayout {
            id: columns
            x: 16
            y: 16
            width: parent.width - 32
            spacing: 16

            // Left: colours, type, controls.
            ColumnLayout {
                Layout.alignment: Qt.AlignTop
                Layout.preferredWidth: 500
                Layout.maximumWidth: 500
                Layout.fillWidth: false
                spacing: 16

                GalleryCard {
                    title: "Цвета"
                    Layout.fillWidth: true
                    Flow {
                        width: parent.width
                        spacing: 8
                        Repeater {
                            model: ["chatBackground", "bubbleIn", "bubbleOut", "textSecondary", "divider",
                                "inputFill", "accent", "selectedTile", "hover", "primary", "surface",
                                "background", "onSurface", "error"]
                            Column {
                                required property string modelData
                                spacing: 3
                                Rectangle {
                                    width: 60
                                    height: 34
                                    radius: 8
                                    color: Theme[parent.modelData]
                                    border.width: 1
                                    border.color: Theme.divider
                                }
                                Text {
                                    width: 60
                                    text: parent.modelData
                                    font.pixelSize: 9
                                    color: Theme.textSecondary
                                    elide: Text.ElideRight
                                }
                            }
                        }
                    }
                }

                GalleryCard {
                    title: "Шрифт"
                    Layout.fillWidth: true
                    Column {
                        width: parent.width
                        spacing: 4
                        Repeater {
                            model: [Font.Normal, Font.Medium, Font.DemiBold, Font.Bold]
                            Text {
                                required property int modelData
                                width: parent.width
                                text: "Съешь же ещё этих мягких французских булок — Instrument Sans " + modelData
                                font.pixelSize: 15
                                font.weight: modelData
                                color: Theme.onSurface
                                elide: Text.ElideRight
                            }
                        }
                        Text {
                            width: parent.width
                            text: "Курсив: Привет, мир! Hello, world! 0123456789"
                            font.pixelSize: 15
                            font.italic: true
                            color: Theme.onSurface
                        }
                        Text {
                            objectName: "emojiSample"
                            width: parent.width
                            text: "Эмодзи: 😀 🎉 ❤️ 👍 🔥 🐢"
                            font.pixelSize: 18
                            color: Theme.onSurface
                        }
                        Text {
                            width: parent.width
                            text: "Вчера · 5 дек. · 09:05 · 916 123-45-67"
                            font.pixelSize: 13
                            color: Theme.textSecondary
                        }
                    }
                }

                GalleryCard {
                    title: "Кнопки и поля"
                    Layout.fillWidth: true
                    Column {
                        width: parent.width
                        spacing: 12
                        AppButton { width: parent.width; text: "Войти" }
                        AppButton { width: parent.width; text: "Недоступно"; enabled: false }
                        AppTextField { width: parent.width; label: "Электронная почта"; iconName: "mail" }
                        AppTextField {
                            width: parent.width
                            hint: "Поиск по чатам, людям, сообщениям"
                            iconName: "search"
                        }
                        Row {
                            spacing: 4
                            AppIconButton { iconName: "search"; tooltip: "Поиск"; size: 44 }
                            AppIconButton { iconName: "users"; tooltip: "Контакты"; size: 44; color: Theme.primary }
                            AppIconButton { iconName: "bookmark"; tooltip: "Избранное"; size: 44 }
                            AppIconButton { iconName: "settings"; tooltip: "Настройки"; size: 44 }
                            AppIconButton {
                                id: popoverButton
                                objectName: "popoverButton"
                                iconName: "dots-vertical"
                                tooltip: "Меню"
                                size: 44
                                onClicked: gallery.openDemo("popover")
                            }
                        }
                        Flow {
                            width: parent.width
                            spacing: 8
                            Repeater {
                                model: [["modal", "Модальное окно"], ["sheet", "Лист"], ["portrait", "История"],
                                    ["snack", "Уведомление"]]
                                AppButton {
                                    required property var modelData
                                    objectName: "open_" + modelData[0]
                                    implicitHeight: 36
                                    text: modelData[1]
                                    onClicked: gallery.openDemo(modelData[0])
                                }
                            }
                        }
                    }
                }
            }

            // Right: icons, avatars, small views.
            ColumnLayout {
                Layout.alignment: Qt.AlignTop
                Layout.fillWidth: true
                spacing: 16

                GalleryCard {
                    title: "Иконки (" + IconSet.names.length + ")"
                    Layout.fillWidth: true
                    Flow {
                        width: parent.width
                        spacing: 2
                        Repeater {
                            model: IconSet.names
                            Column {
                                required property string modelData
                                width: 58
                                AppIcon {
                                    anchors.horizontalCenter: parent.horizontalCenter
                                    name: parent.modelData
                                    size: 24
                                }
                                Text {
                                    width: parent.width
                                    text: parent.modelData
                                    font.pixelSize: 8
                                    color: Theme.textSecondary
                                    horizontalAlignment: Text.AlignHCenter
                                    elide: Text.ElideRight
                                }
                            }
                        }
                    }
                }

                GalleryCard {
                    title: "Аватары"
                    Layout.fillWidth: true
                    Row {
                        spacing: 8
                        Repeater {
                            model: ["АП", "ИС", "МК", "ОЛ", "ДВ", "ЕН", "ТР", "Z"]
                            AppAvatar {
                                required property int index
                                required property string modelData
                                objectName: "avatar" + index
                                initials: modelData
                                avatarId: index
                                radius: 22
                            }
                        }
                        AppAvatar {
                            objectName: "avatarBroken"
                            initials: "?"
                            avatarId: -1
                            radius: 22
                            avatarUrl: "file:///nonexistent/avatar.png"
                        }
                    }
                }

                GalleryCard {
                    title: "Пустой список и набор текста"
                    Layout.fillWidth: true
                    RowLayout {
                        width: parent.width
                        EmptyState {
                            Layout.fillWidth: true
                            Layout.preferredHeight: 150
                            iconName: "message-square"
                            title: "Пока нет чатов"
                            subtitle: "Найдите людей через поиск"
                        }
                        // As a chat header shows it: the word, then the dots on its baseline.
                        Row {
                            Layout.alignment: Qt.AlignVCenter
                            Layout.rightMargin: 12
                            spacing: 4
                            Text {
                                id: typingLabel
                                text: "печатает"
                                color: Theme.accent
                                font.pixelSize: 13
                            }
                            TypingDots {
                                color: Theme.accent
                                y: typingLabel.baselineOffset - height + 1
                            }
                        }
                    }
                }
            }
        }
    }
}
