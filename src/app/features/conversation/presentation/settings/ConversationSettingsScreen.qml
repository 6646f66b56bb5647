import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zelvo

// The settings of a group or channel: photo (changed at once), name,
// description, public address, the switches, slow mode and auto-deletion
// (saved together by "Сохранить").
Item {
    id: page
    objectName: "conversationSettingsScreen"
    property var conversationId: 0

    implicitWidth: 520
    implicitHeight: Math.min(column.implicitHeight + Theme.titleBarHeight + 32,
                             (Window.window ? Window.window.height : 800) * 0.9)

    ConversationSettingsState {
        id: settings
        conversationId: page.conversationId
        onLoadedChanged: page.fill()
    }
    readonly property alias settings: settings

    Component.onCompleted: {
        settings.attach(page)
        page.fill()
    }
    Component.onDestruction: settings.close()

    // The fields open with the conversation's values once they are known.
    property bool filled: false
    function fill() {
        if (filled || !settings.loaded)
            return
        filled = true
        nameField.setText(settings.initialName)
        descriptionField.setText(settings.initialDescription)
        slugField.setText(settings.initialSlug)
    }

    function save() {
        settings.save(nameField.currentText(), descriptionField.currentText(), slugField.currentText())
    }

    function choose(anchor, labels, current, chosen) {
        const rect = Overlays.anchorRectOf(anchor)
        if (!rect)
            return
        const items = []
        for (let i = 0; i < labels.length; ++i)
            items.push({ value: i, label: labels[i], icon: i === current ? "check" : "" })
        Overlays.showAppPopover(rect, items, Math.max(200, rect.width), { side: "below", align: "end" }, (value) => {
            if (value !== undefined)
                chosen(value)
        })
    }

    AppBar {
        id: bar
        width: parent.width
        title: settings.title
        GroupBarAction {
            objectName: "settingsSave"
            text: "Сохранить"
            busy: settings.busy
            enabled: settings.loaded && !settings.busy
            onClicked: page.save()
        }
    }

    Flickable {
        id: flick
        anchors.top: bar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        contentHeight: column.implicitHeight + 32
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: AppScrollBar {}

        Column {
            id: column
            x: 16
            y: 16
            width: flick.width - 32
            spacing: 14
            visible: settings.loaded

            Item {
                width: parent.width
                height: 104
                AppAvatar {
                    id: avatar
                    objectName: "settingsAvatar"
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 96
                    height: 96
                    radius: 48
                    initials: settings.initials
                    avatarId: page.conversationId
                    avatarUrl: settings.avatarUrl
                }
                AbstractButton {
                    id: camera
                    objectName: "settingsCamera"
                    x: avatar.x + avatar.width - width + 2
                    y: avatar.y + avatar.height - height + 2
                    width: 34
                    height: 34
                    hoverEnabled: true
                    focusPolicy: Qt.NoFocus
                    onClicked: settings.changeAvatar()
                    background: Rectangle {
                        radius: width / 2
                        color: Theme.primary
                        border.width: 2
                        border.color: Theme.surface
                        Rectangle {
                            anchors.fill: parent
                            radius: parent.radius
                            color: "white"
                            opacity: camera.pressed ? 0.14 : camera.hovered ? 0.08 : 0
                        }
                    }
                    contentItem: Item {
                        AppIcon {
                            anchors.centerIn: parent
                            name: "camera"
                            size: 18
                            color: "white"
                        }
                    }
                }
            }
            AbstractButton {
                id: removePhoto
                objectName: "settingsRemovePhoto"
                anchors.horizontalCenter: parent.horizontalCenter
                visible: settings.avatarUrl.length > 0
                implicitWidth: removeText.implicitWidth + 24
                implicitHeight: 36
                hoverEnabled: true
                onClicked: settings.removeAvatar()
                background: Rectangle { radius: 10; color: removePhoto.hovered ? Theme.hover : "transparent" }
                contentItem: Text {
                    id: removeText
                    text: "Убрать фото"
                    textFormat: Text.PlainText
                    font.pixelSize: 14
                    font.weight: Font.DemiBold
                    color: Theme.error
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
            }

            GroupFormField {
                id: nameField
                objectName: "settingsName"
                width: parent.width
                label: "Название"
                limit: InputLimits.groupName
                error: settings.nameError
            }
            GroupFormField {
                id: descriptionField
                objectName: "settingsDescription"
                width: parent.width
                label: "Описание"
                multiline: true
                limit: InputLimits.groupDescription
                error: settings.descriptionError
            }
            GroupFormField {
                id: slugField
                objectName: "settingsSlug"
                width: parent.width
                label: "Публичный адрес"
                prefix: "@"
                limit: InputLimits.groupAddress
                error: settings.slugError
                inputHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText | Qt.ImhLatinOnly
            }

            Column {
                x: -16
                width: parent.width + 32
                GroupSwitchRow {
                    objectName: "settingsPublic"
                    width: parent.width
                    visible: !settings.isChannel
                    title: "Открытая группа"
                    subtitle: "Любой может вступить по адресу"
                    isOn: settings.isPublic
                    onFlipped: (on) => settings.isPublic = on
                }
                GroupSwitchRow {
                    objectName: "settingsForum"
                    width: parent.width
                    visible: settings.isGroup
                    title: "Режим форума"
                    subtitle: "Сообщения разделены по темам"
                    isOn: settings.isForum
                    onFlipped: (on) => settings.isForum = on
                }
                AppDivider { width: parent.width }
                SettingsChoiceRow {
                    id: slowRow
                    objectName: "settingsSlowMode"
                    width: parent.width
                    title: "Медленный режим"
                    subtitle: "Пауза между сообщениями участников"
                    value: settings.slowModeLabels[settings.slowModeIndex]
                    onClicked: page.choose(slowRow.dropDown, settings.slowModeLabels, settings.slowModeIndex,
                                           (i) => settings.chooseSlowMode(i))
                }
                SettingsChoiceRow {
                    id: autoRow
                    objectName: "settingsAutoDelete"
                    width: parent.width
                    title: "Автоудаление сообщений"
                    subtitle: "Новые сообщения исчезнут через…"
                    value: settings.autoDeleteLabels[settings.autoDeleteIndex]
                    onClicked: page.choose(autoRow.dropDown, settings.autoDeleteLabels, settings.autoDeleteIndex,
                                           (i) => settings.chooseAutoDelete(i))
                }
            }
        }
    }

    // A row with a drop-down of fixed choices at its end.
    component SettingsChoiceRow: ItemDelegate {
        id: choiceRow
        property string title
        property string subtitle
        property string value
        // The list opens at this, not at the row.
        readonly property Item dropDown: valueBox
        // Taller when the subtitle takes a second line (narrow windows).
        implicitHeight: Math.max(64, texts.implicitHeight + 20)
        leftPadding: 16
        rightPadding: 12
        hoverEnabled: true
        background: Rectangle { color: choiceRow.pressed ? Theme.splash : choiceRow.hovered ? Theme.hover : "transparent" }
        contentItem: RowLayout {
            spacing: 12
            Column {
                id: texts
                Layout.fillWidth: true
                spacing: 2
                Text {
                    objectName: choiceRow.objectName + "Title"
                    width: parent.width
                    text: choiceRow.title
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    font.pixelSize: 15
                    color: Theme.onSurface
                }
                Text {
                    objectName: choiceRow.objectName + "Subtitle"
                    width: parent.width
                    text: choiceRow.subtitle
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    font.pixelSize: 13
                    color: Theme.textSecondary
                }
            }
            Rectangle {
                id: valueBox
                objectName: choiceRow.objectName + "DropDown"
                Layout.preferredHeight: 36
                Layout.preferredWidth: valueText.implicitWidth + 44
                radius: 10
                color: Theme.inputFill
                border.width: 1
                border.color: Theme.inputOutline
                Text {
                    id: valueText
                    objectName: choiceRow.objectName + "Value"
                    x: 12
                    anchors.verticalCenter: parent.verticalCenter
                    text: choiceRow.value
                    textFormat: Text.PlainText
                    font.pixelSize: 14
                    color: Theme.onSurface
                }
                AppIcon {
                    anchors.right: parent.right
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    name: "chevron-down"
                    size: 18
                    color: Theme.textSecondary
                }
            }
        }
    }
}
