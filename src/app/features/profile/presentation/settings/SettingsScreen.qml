import QtQuick
import QtQuick.Controls
import Zelvo

// The list from which the user reaches everything of their own: profile,
// phone, appearance, notifications, privacy, contacts, sticker packs, the
// legal pages, signing out and deleting the account.
Rectangle {
    id: screen
    objectName: "SettingsScreen"
    color: Theme.background
    implicitWidth: 480
    implicitHeight: 640

    SettingsScreenModel { id: settings }

    // A section title: upper-cased, small, spaced, muted.
    component SectionTitle: Text {
        property string label
        x: 20
        width: parent.width - 40
        topPadding: 18
        bottomPadding: 6
        textFormat: Text.PlainText
        text: label.toUpperCase()
        font.pixelSize: 11
        font.weight: Font.DemiBold
        font.letterSpacing: 0.6
        color: Theme.textSecondary
    }
    component Divider: Item {
        width: parent.width
        height: 17
        AppDivider {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
        }
    }

    AppBar {
        id: bar
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        title: "Настройки"
        scrolledUnder: !flick.atYBeginning
    }

    Flickable {
        id: flick
        objectName: "settingsList"
        anchors.top: bar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        contentHeight: items.implicitHeight + 16
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: AppScrollBar {}

        Column {
            id: items
            objectName: "settingsItems"
            width: flick.width

            // 1: the profile entry.
            Item {
                id: profileEntry
                objectName: "settingsProfileEntry"
                width: parent.width
                height: 88
                Rectangle { anchors.fill: parent; color: profileHover.hovered ? Theme.hover : "transparent" }
                HoverHandler { id: profileHover }
                TapHandler { onTapped: Overlays.showAppModal("ProfileScreen", { maxWidth: 560 }) }
                AppAvatar {
                    id: profileAvatar
                    objectName: "settingsProfileAvatar"
                    x: 20
                    anchors.verticalCenter: parent.verticalCenter
                    width: 56
                    height: 56
                    radius: 28
                    initials: settings.initials
                    avatarId: settings.avatarId
                    avatarUrl: settings.avatarUrl
                }
                Column {
                    anchors.left: profileAvatar.right
                    anchors.leftMargin: 16
                    anchors.right: profileChevron.left
                    anchors.rightMargin: 12
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 2
                    Text {
                        objectName: "settingsProfileName"
                        width: parent.width
                        textFormat: Text.PlainText
                        text: settings.displayName
                        elide: Text.ElideRight
                        font.pixelSize: 17
                        font.weight: Font.DemiBold
                        color: Theme.onSurface
                    }
                    Text {
                        objectName: "settingsProfileUsername"
                        width: parent.width
                        visible: settings.usernameLine.length > 0
                        textFormat: Text.PlainText
                        text: settings.usernameLine
                        elide: Text.ElideRight
                        font.pixelSize: 14
                        color: Theme.textSecondary
                    }
                }
                AppIcon {
                    id: profileChevron
                    anchors.right: parent.right
                    anchors.rightMargin: 16
                    anchors.verticalCenter: parent.verticalCenter
                    name: "chevron-right"
                    size: 20
                    color: Theme.textSecondary
                }
            }
            // 2: the phone number.
            PhoneSection {
                objectName: "settingsPhoneSection"
                width: parent.width
            }
            Divider { objectName: "settingsDivider1" }
            SectionTitle { objectName: "settingsAppearanceTitle"; label: "Оформление" }
            // 5: the theme, one segment always selected.
            Item {
                objectName: "settingsThemeSegments"
                width: parent.width
                height: 64
                Rectangle {
                    id: segmentsBox
                    x: 20
                    width: parent.width - 40
                    height: 48
                    anchors.verticalCenter: parent.verticalCenter
                    radius: 12
                    color: "transparent"
                    border.width: 1
                    border.color: Theme.inputOutline
                    clip: true
                    Row {
                        anchors.fill: parent
                        Repeater {
                            model: settings.themeSegments
                            delegate: Rectangle {
                                id: segment
                                required property var modelData
                                required property int index
                                readonly property bool selected: settings.themeMode === modelData.mode
                                objectName: "themeSegment_" + modelData.mode
                                width: segmentsBox.width / 3
                                height: segmentsBox.height
                                color: selected ? Theme.selectedTile : (segmentHover.hovered ? Theme.hover : "transparent")
                                HoverHandler { id: segmentHover }
                                TapHandler { onTapped: settings.setThemeMode(segment.modelData.mode) }
                                Rectangle {
                                    visible: segment.index > 0
                                    width: 1
                                    height: parent.height
                                    color: Theme.inputOutline
                                }
                                Row {
                                    anchors.centerIn: parent
                                    spacing: 8
                                    AppIcon {
                                        anchors.verticalCenter: parent.verticalCenter
                                        name: segment.modelData.icon
                                        size: 18
                                        color: segment.selected ? Theme.primary : Theme.iconColor
                                    }
                                    Text {
                                        anchors.verticalCenter: parent.verticalCenter
                                        textFormat: Text.PlainText
                                        text: segment.modelData.label
                                        maximumLineCount: 1
                                        font.pixelSize: 14
                                        font.weight: segment.selected ? Font.DemiBold : Font.Normal
                                        color: segment.selected ? Theme.primary : Theme.onSurface
                                    }
                                }
                            }
                        }
                    }
                }
            }
            Divider { objectName: "settingsDivider2" }
            SectionTitle { objectName: "settingsNotificationsTitle"; label: "Уведомления" }
            // 8: the notifications switch.
            Item {
                objectName: "settingsNotificationsSwitch"
                property alias checked: notifySwitch.checked
                width: parent.width
                height: 64
                AppIcon {
                    id: bellIcon
                    x: 20
                    anchors.verticalCenter: parent.verticalCenter
                    name: "bell"
                    size: 22
                    color: Theme.iconColor
                }
                Column {
                    anchors.left: bellIcon.right
                    anchors.leftMargin: 18
                    anchors.right: notifySwitch.left
                    anchors.rightMargin: 12
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 2
                    Text {
                        width: parent.width
                        textFormat: Text.PlainText
                        text: "Уведомления"
                        elide: Text.ElideRight
                        font.pixelSize: 15
                        color: Theme.onSurface
                    }
                    Text {
                        width: parent.width
                        textFormat: Text.PlainText
                        text: "Звук и push о новых сообщениях"
                        elide: Text.ElideRight
                        font.pixelSize: 13
                        color: Theme.textSecondary
                    }
                }
                Switch {
                    id: notifySwitch
                    objectName: "settingsNotificationsToggle"
                    anchors.right: parent.right
                    anchors.rightMargin: 16
                    anchors.verticalCenter: parent.verticalCenter
                    checked: settings.notificationsEnabled
                    onToggled: settings.setNotificationsEnabled(checked)
                    padding: 0
                    width: 44
                    height: 24
                    indicator: Rectangle {
                        x: 0
                        y: 0
                        implicitWidth: 44
                        implicitHeight: 24
                        radius: 12
                        color: notifySwitch.checked ? Theme.primary : Theme.inputFill
                        border.width: notifySwitch.checked ? 0 : 1
                        border.color: Theme.inputOutline
                        Rectangle {
                            x: notifySwitch.checked ? parent.width - width - 3 : 3
                            anchors.verticalCenter: parent.verticalCenter
                            width: 18
                            height: 18
                            radius: 9
                            color: notifySwitch.checked ? Theme.onPrimary : Theme.textSecondary
                            Behavior on x { NumberAnimation { duration: 120 } }
                        }
                    }
                    contentItem: Item {}
                }
            }
            // 9: the notification panel, dimmed and deaf while off.
            Item {
                objectName: "settingsNotificationPanel"
                width: parent.width
                height: panel.implicitHeight + 8
                NotificationSettings {
                    id: panel
                    x: 20
                    width: parent.width - 40
                }
            }
            SettingsRow {
                objectName: "settingsPrivacy"
                width: parent.width
                iconName: "lock"
                title: "Приватность"
                subtitle: "Кто видит фото, статус и «о себе»"
                trailingIcon: "chevron-right"
                onClicked: Overlays.showAppModal("PrivacySettingsScreen")
            }
            SettingsRow {
                objectName: "settingsContacts"
                width: parent.width
                iconName: "users"
                title: "Контакты"
                subtitle: "Мой список и поиск знакомых по книжке"
                trailingIcon: "chevron-right"
                onClicked: Overlays.showAppModal("ContactsScreen")
            }
            SettingsRow {
                objectName: "settingsStickerPacks"
                width: parent.width
                iconName: "smile"
                title: "Наборы стикеров"
                trailingIcon: "chevron-right"
                onClicked: Overlays.showAppModal("StickerPacksScreen")
            }
            SectionTitle { objectName: "settingsLegalTitle"; label: "Правовая информация" }
            SettingsRow {
                objectName: "settingsPrivacyPolicy"
                width: parent.width
                iconName: "shield"
                title: "Политика конфиденциальности"
                trailingIcon: "external-link"
                trailingSize: 18
                onClicked: settings.openLegal("/privacy")
            }
            SettingsRow {
                objectName: "settingsTerms"
                width: parent.width
                iconName: "file"
                title: "Пользовательское соглашение"
                trailingIcon: "external-link"
                trailingSize: 18
                onClicked: settings.openLegal("/terms")
            }
            Divider { objectName: "settingsDivider3" }
            SettingsRow {
                objectName: "settingsLogout"
                width: parent.width
                iconName: "log-out"
                title: "Выйти"
                destructive: true
                enabled: !settings.signingOut
                onClicked: settings.logout()
            }
            SettingsRow {
                objectName: "settingsDeleteAccount"
                width: parent.width
                iconName: "trash-2"
                title: "Удалить аккаунт"
                subtitle: "Безвозвратно, вместе со всеми сообщениями"
                destructive: true
                onClicked: Overlays.showDialog(deleteDialog, { maxWidth: 440, barrierDismissible: false },
                                                 function(answer) { settings.deletionAnswered(answer) })
            }
            Text {
                objectName: "settingsFooter"
                width: parent.width
                topPadding: 16
                bottomPadding: 8
                textFormat: Text.PlainText
                text: "zelvo"
                horizontalAlignment: Text.AlignHCenter
                font.pixelSize: 12
                color: Theme.textSecondary
            }
        }
    }

    Component {
        id: deleteDialog
        DeleteAccountDialog {}
    }
}
