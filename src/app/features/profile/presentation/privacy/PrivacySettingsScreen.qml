import QtQuick
import QtQuick.Controls
import Zelvo

// Who sees the last-seen time, the photo and the bio, who may write and add
// to groups, who finds the user by number. Picks stay here until saved.
Rectangle {
    id: screen
    objectName: "PrivacySettingsScreen"
    color: Theme.background
    implicitWidth: 480
    implicitHeight: 640
    readonly property alias model: privacy

    PrivacySettingsModel { id: privacy }

    component Section: Text {
        property string label
        x: 20
        width: parent.width - 40
        topPadding: 16
        bottomPadding: 4
        textFormat: Text.PlainText
        text: label
        font.pixelSize: 13
        font.weight: Font.DemiBold
        color: Theme.primary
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
    // A row: its label and, at its end, the drop-down of its choices.
    component Picker: Item {
        id: picker
        property int index
        readonly property var row: privacy.rows[index]
        objectName: "privacyRow_" + row.key
        width: parent.width
        height: 56
        Text {
            anchors.left: parent.left
            anchors.leftMargin: 20
            anchors.right: dropDown.left
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            textFormat: Text.PlainText
            text: picker.row.label
            elide: Text.ElideRight
            font.pixelSize: 15
            color: Theme.onSurface
        }
        AbstractButton {
            id: dropDown
            objectName: "privacyChoice_" + picker.row.key
            readonly property string shownLabel: {
                const options = picker.row.options
                for (let i = 0; i < options.length; ++i)
                    if (options[i].value === picker.row.value)
                        return options[i].label
                return ""
            }
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            implicitWidth: choiceRow.implicitWidth + 24
            implicitHeight: 40
            hoverEnabled: true
            background: Rectangle {
                radius: 10
                color: dropDown.hovered ? Theme.hover : "transparent"
                border.width: 1
                border.color: Theme.inputOutline
            }
            contentItem: Item {
                Row {
                    id: choiceRow
                    anchors.centerIn: parent
                    spacing: 6
                    Text {
                        objectName: "privacyChoiceLabel_" + picker.row.key
                        anchors.verticalCenter: parent.verticalCenter
                        textFormat: Text.PlainText
                        text: dropDown.shownLabel
                        font.pixelSize: 14
                        color: Theme.onSurface
                    }
                    AppIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "chevron-down"
                        size: 16
                        color: Theme.textSecondary
                    }
                }
            }
            onClicked: {
                const key = picker.row.key
                const items = picker.row.options.map(o => ({ value: o.value, label: o.label }))
                Overlays.showAppPopover(Overlays.anchorRectOf(dropDown), items, Math.max(200, dropDown.width),
                                        { side: "below", align: "end" },
                                        (value) => { if (value !== undefined) privacy.pick(key, value) })
            }
        }
    }

    AppBar {
        id: bar
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        title: "Приватность"
        scrolledUnder: !flick.atYBeginning
    }

    Flickable {
        id: flick
        objectName: "privacyList"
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
            objectName: "privacyItems"
            width: flick.width

            Section { objectName: "privacyWhoSees"; label: "Кто видит" }
            Picker { index: 0 }
            Picker { index: 1 }
            Picker { index: 2 }
            Divider { objectName: "privacyDivider1" }
            Section { objectName: "privacyWhoMay"; label: "Кто может" }
            Picker { index: 3 }
            Picker { index: 4 }
            Divider { objectName: "privacyDivider2" }
            Section { objectName: "privacyDiscoverability"; label: "Находимость" }
            Picker { index: 5 }
            Text {
                objectName: "privacyDiscoveryHint"
                x: 20
                width: parent.width - 40
                textFormat: Text.PlainText
                text: "Кто увидит вас, найдя номер в своей записной книжке."
                wrapMode: Text.Wrap
                font.pixelSize: 12
                color: Theme.textSecondary
            }
            Item { objectName: "privacyGap"; width: parent.width; height: 24 }
            Item {
                objectName: "privacySave"
                width: parent.width
                height: saveButton.height
                AppButton {
                    id: saveButton
                    objectName: "privacySaveButton"
                    x: 20
                    width: parent.width - 40
                    text: privacy.saving ? "" : "Сохранить"
                    enabled: !privacy.saving
                    onClicked: privacy.save()
                    BusyIndicator {
                        objectName: "privacySaveSpinner"
                        anchors.centerIn: parent
                        width: 22
                        height: 22
                        visible: privacy.saving
                        running: visible
                    }
                }
            }
        }
    }
}
