import QtQuick
import QtQuick.Controls
import Zelvo

// Asks before joining a public conversation from an @handle. Closes with
// true ("Вступить") or false ("Отмена"); dismissing it answers nothing.
Item {
    id: dialog
    objectName: "joinHandleDialog"
    property string title
    property string text

    implicitWidth: 360
    implicitHeight: column.implicitHeight + 48

    Column {
        id: column
        x: 24
        y: 24
        width: dialog.width - 48
        spacing: 14
        Text {
            objectName: "joinDialogTitle"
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
            AbstractButton {
                id: cancel
                objectName: "joinCancel"
                implicitWidth: cancelText.implicitWidth + 32
                implicitHeight: 40
                hoverEnabled: true
                onClicked: Overlays.close(dialog, false)
                background: Rectangle { radius: 10; color: cancel.hovered ? Theme.hover : "transparent" }
                contentItem: Text {
                    id: cancelText
                    textFormat: Text.PlainText
                    text: "Отмена"
                    font.pixelSize: 14
                    font.weight: Font.DemiBold
                    color: Theme.primary
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
            }
            AppButton {
                objectName: "joinConfirm"
                implicitHeight: 40
                text: "Вступить"
                onClicked: Overlays.close(dialog, true)
            }
        }
    }
}
