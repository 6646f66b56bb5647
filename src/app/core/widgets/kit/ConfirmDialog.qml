import QtQuick
import Zelvo

// A question with "Отмена" (false) and a filled confirming button (true);
// closed any other way it answers nothing.
Item {
    id: dialog
    objectName: "confirmDialog"
    property string title
    property string text
    property string confirmLabel: "OK"
    property bool destructive: false

    implicitWidth: 380
    implicitHeight: column.implicitHeight + 48

    Column {
        id: column
        x: 24
        y: 24
        width: dialog.width - 48
        spacing: 14
        Text {
            width: parent.width
            textFormat: Text.PlainText
            text: dialog.title
            wrapMode: Text.Wrap
            font.pixelSize: 20
            font.weight: Font.DemiBold
            color: Theme.onSurface
        }
        Text {
            width: parent.width
            textFormat: Text.PlainText
            text: dialog.text
            wrapMode: Text.Wrap
            font.pixelSize: 14
            color: Theme.textSecondary
        }
        Row {
            anchors.right: parent.right
            spacing: 8
            TextButton {
                objectName: "confirmCancel"
                text: "Отмена"
                onClicked: Overlays.close(dialog, false)
            }
            AppButton {
                objectName: "confirmAccept"
                implicitHeight: 40
                fillColor: dialog.destructive ? Theme.error : Theme.primary
                text: dialog.confirmLabel
                onClicked: Overlays.close(dialog, true)
            }
        }
    }
}
