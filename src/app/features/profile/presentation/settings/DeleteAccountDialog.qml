import QtQuick
import QtQuick.Controls
import Zelvo

// Deletes the account after the current password. Closes with true once
// deleted; "Отмена" closes with false; a tap outside does nothing.
Item {
    id: dialog
    objectName: "deleteAccountDialog"
    readonly property alias model: deletion

    implicitWidth: 420
    implicitHeight: column.implicitHeight + 48

    DeleteAccountModel {
        id: deletion
        onDeleted: Overlays.close(dialog, true)
    }
    Component.onCompleted: password.forceActiveFocus()

    Column {
        id: column
        x: 24
        y: 24
        width: dialog.width - 48
        spacing: 16
        Text {
            width: parent.width
            textFormat: Text.PlainText
            text: "Удалить аккаунт?"
            wrapMode: Text.Wrap
            font.pixelSize: 20
            font.weight: Font.DemiBold
            color: Theme.onSurface
        }
        Text {
            width: parent.width
            textFormat: Text.PlainText
            text: "Безвозвратно удалятся профиль, все ваши сообщения, истории и личные чаты — у обеих сторон. Группы и каналы, где вы владелец, перейдут к другому админу."
            wrapMode: Text.Wrap
            font.pixelSize: 14
            color: Theme.textSecondary
        }
        Column {
            width: parent.width
            spacing: 4
            OutlinedField {
                id: password
                objectName: "deleteAccountPassword"
                width: parent.width
                label: "Текущий пароль"
                echoMode: TextInput.Password
                enabled: !deletion.busy
                hasError: deletion.error.length > 0
                onAccepted: deletion.submit(text)
            }
            Text {
                objectName: "deleteAccountError"
                x: 12
                width: parent.width - 12
                visible: deletion.error.length > 0
                textFormat: Text.PlainText
                text: deletion.error
                wrapMode: Text.Wrap
                font.pixelSize: 12
                color: Theme.error
            }
        }
        Row {
            anchors.right: parent.right
            spacing: 8
            TextButton {
                objectName: "deleteAccountCancel"
                text: "Отмена"
                enabled: !deletion.busy
                onClicked: Overlays.close(dialog, false)
            }
            AppButton {
                objectName: "deleteAccountConfirm"
                implicitHeight: 40
                fillColor: Theme.error
                text: deletion.busy ? "" : "Удалить навсегда"
                enabled: !deletion.busy
                onClicked: deletion.submit(password.text)
                BusyIndicator {
                    anchors.centerIn: parent
                    width: 16
                    height: 16
                    visible: deletion.busy
                    running: visible
                }
            }
        }
    }
}
