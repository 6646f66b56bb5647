import QtQuick
import QtQuick.Controls
import Zelvo

// Asks before deleting a topic: true on "Удалить"; "Отмена", the backdrop
// and Escape count as no.
Item {
    id: dialog
    objectName: "topicDeleteConfirm"
    property string title

    implicitWidth: 360
    implicitHeight: column.implicitHeight + 48

    Column {
        id: column
        x: 24
        y: 24
        width: dialog.width - 48
        spacing: 14
        Text {
            objectName: "topicDeleteTitle"
            width: parent.width
            text: dialog.title
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 20
            font.weight: Font.DemiBold
            color: Theme.onSurface
        }
        Text {
            width: parent.width
            text: "Сообщения перейдут в «Общее»."
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 14
            color: Theme.textSecondary
        }
        Row {
            anchors.right: parent.right
            spacing: 8
            TopicMenuButton {
                objectName: "topicDeleteCancel"
                label: "Отмена"
                onClicked: Overlays.close(dialog, false)
            }
            AppButton {
                objectName: "topicDeleteYes"
                implicitHeight: 40
                text: "Удалить"
                onClicked: Overlays.close(dialog, true)
            }
        }
    }
}
