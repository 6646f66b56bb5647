import QtQuick
import QtQuick.Controls
import Zelvo

// The scheduled message's text; closes with it trimmed by the model, or
// undefined on "Отмена".
Item {
    id: dialog
    objectName: "scheduledTextDialog"
    property string title

    implicitWidth: 400
    implicitHeight: column.implicitHeight + 32

    Column {
        id: column
        x: 20
        y: 16
        width: dialog.width - 40
        spacing: 12

        Text {
            objectName: "scheduledDialogTitle"
            width: parent.width
            textFormat: Text.PlainText
            text: dialog.title
            wrapMode: Text.Wrap
            font.pixelSize: 18
            font.weight: Font.DemiBold
            color: Theme.onSurface
        }
        ScrollView {
            width: parent.width
            height: Math.min(field.implicitHeight, 4 * 22 + 20)
            TextArea {
                id: field
                objectName: "scheduledTextField"
                InputBound { objectName: "scheduledTextFieldBound"; target: field; limit: InputLimits.messageBody }
                placeholderText: "Текст сообщения"
                wrapMode: TextEdit.Wrap
                textFormat: TextEdit.PlainText
                font.pixelSize: 15
                color: Theme.onSurface
                placeholderTextColor: Theme.textSecondary
                Component.onCompleted: forceActiveFocus()
                background: Rectangle {
                    radius: Theme.inputRadius
                    color: Theme.inputFill
                    border.width: field.activeFocus ? Theme.inputFocusedOutlineWidth : 1
                    border.color: field.activeFocus ? Theme.primary : Theme.inputOutline
                }
            }
        }
        ScheduledDialogButtons {
            width: parent.width
            okText: "Запланировать"
            onCancel: Overlays.dismiss(dialog)
            onOk: Overlays.close(dialog, field.text)
        }
    }
}
