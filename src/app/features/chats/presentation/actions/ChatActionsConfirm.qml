import QtQuick
import QtQuick.Controls
import Zelvo

// Asks before clearing a history or deleting a chat: closes with true on
// "Да" and false on "Отмена"; the backdrop and Escape answer nothing, which
// counts as no.
Item {
    id: dialog
    objectName: "chatActionConfirm"
    property string title
    property string message

    implicitWidth: 360
    implicitHeight: column.implicitHeight + 48

    Column {
        id: column
        x: 24
        y: 24
        width: dialog.width - 48
        spacing: 14
        Text {
            objectName: "chatActionConfirmTitle"
            width: parent.width
            text: dialog.title
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 20
            font.weight: Font.DemiBold
            color: Theme.onSurface
        }
        Text {
            objectName: "chatActionConfirmMessage"
            width: parent.width
            text: dialog.message
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 14
            color: Theme.textSecondary
        }
        Row {
            anchors.right: parent.right
            spacing: 8
            AbstractButton {
                id: cancel
                objectName: "chatActionCancel"
                implicitWidth: cancelText.implicitWidth + 32
                implicitHeight: 40
                hoverEnabled: true
                onClicked: Overlays.close(dialog, false)
                background: Rectangle { radius: 10; color: cancel.hovered ? Theme.hover : "transparent" }
                contentItem: Text {
                    id: cancelText
                    text: "Отмена"
                    textFormat: Text.PlainText
                    font.pixelSize: 14
                    font.weight: Font.DemiBold
                    color: Theme.primary
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
            }
            AppButton {
                objectName: "chatActionYes"
                implicitHeight: 40
                text: "Да"
                onClicked: Overlays.close(dialog, true)
            }
        }
    }
}
