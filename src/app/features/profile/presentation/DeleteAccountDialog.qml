import QtQuick
import Zelvo

// Deleting the account is not offered yet: the dialog only says so and
// answers false, so the settings stay open.
Item {
    id: dialog
    objectName: "deleteAccountDialog"

    implicitWidth: 400
    implicitHeight: column.implicitHeight + 48

    Column {
        id: column
        x: 24
        y: 24
        width: dialog.width - 48
        spacing: 16
        Text {
            width: parent.width
            textFormat: Text.PlainText
            text: "Удалить аккаунт"
            wrapMode: Text.Wrap
            font.pixelSize: 20
            font.weight: Font.DemiBold
            color: Theme.onSurface
        }
        Text {
            width: parent.width
            textFormat: Text.PlainText
            text: "Удаление аккаунта из приложения пока недоступно."
            wrapMode: Text.Wrap
            font.pixelSize: 14
            color: Theme.textSecondary
        }
        TopicMenuButton {
            objectName: "deleteAccountClose"
            anchors.right: parent.right
            label: "Закрыть"
            onClicked: Overlays.close(dialog, false)
        }
    }
}
