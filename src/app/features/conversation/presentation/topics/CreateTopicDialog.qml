import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zelvo

// Creates a topic (topicId -1) or edits one: emoji, name, one of the eight
// colours. Confirming hands the fields to the list's state, which ignores a
// blank name; an index outside the palette rings no circle and is kept.
Item {
    id: dialog
    objectName: "createTopicDialog"
    property var listState: null
    property var topicId: -1
    property bool isNew: true
    property string initialName
    property string initialEmoji
    property int color: 0

    // Only for the palette's colours.
    TopicListState { id: paletteSource }

    implicitWidth: 400
    implicitHeight: column.implicitHeight + 48

    function confirm() {
        if (dialog.listState)
            dialog.listState.saveDialog(dialog.topicId, nameField.text, emojiField.text, dialog.color)
        Overlays.close(dialog, true)
    }

    Column {
        id: column
        x: 24
        y: 24
        width: dialog.width - 48
        spacing: 16

        Text {
            objectName: "createTopicTitle"
            textFormat: Text.PlainText
            text: dialog.isNew ? "Новая тема" : "Изменить тему"
            font.pixelSize: 20
            font.weight: Font.DemiBold
            color: Theme.onSurface
        }
        Row {
            width: parent.width
            spacing: 10
            TextField {
                id: emojiField
                objectName: "createTopicEmoji"
                InputBound { objectName: "createTopicEmojiBound"; target: emojiField; limit: InputLimits.topicEmoji }
                width: 56
                height: 48
                text: dialog.initialEmoji
                placeholderText: "🙂"
                font.pixelSize: 22
                horizontalAlignment: Text.AlignHCenter
                color: Theme.onSurface
            }
            TextField {
                id: nameField
                objectName: "createTopicName"
                InputBound { objectName: "createTopicNameBound"; target: nameField; limit: InputLimits.topicName }
                width: parent.width - 66
                height: 48
                text: dialog.initialName
                placeholderText: "Название темы"
                font.pixelSize: 15
                color: Theme.onSurface
                focus: dialog.isNew
                onAccepted: dialog.confirm()
            }
        }
        Row {
            id: palette
            objectName: "createTopicPalette"
            width: parent.width
            readonly property real gap: (width - 8 * 34) / 7
            spacing: gap
            Repeater {
                model: 8
                Rectangle {
                    required property int index
                    objectName: "topicColor" + index
                    width: 34
                    height: 34
                    radius: 17
                    color: "transparent"
                    border.width: 2.5
                    border.color: dialog.color === index ? Theme.primary : "transparent"
                    Behavior on border.color { ColorAnimation { duration: 150 } }
                    readonly property bool ringed: dialog.color === index
                    Rectangle {
                        anchors.centerIn: parent
                        width: 28
                        height: 28
                        radius: 14
                        gradient: Gradient {
                            GradientStop { position: 0; color: paletteSource.paletteTop(index) }
                            GradientStop { position: 1; color: paletteSource.paletteBottom(index) }
                        }
                    }
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: dialog.color = index
                    }
                }
            }
        }
        Row {
            anchors.right: parent.right
            spacing: 8
            TopicMenuButton {
                objectName: "createTopicCancel"
                label: "Отмена"
                onClicked: Overlays.close(dialog, false)
            }
            AppButton {
                objectName: "createTopicConfirm"
                implicitHeight: 40
                text: dialog.isNew ? "Создать" : "Сохранить"
                onClicked: dialog.confirm()
            }
        }
    }
}
