import QtQuick
import QtQuick.Controls
import Zelvo

// "Сброс пароля": asks for the address to send the reset link to. Closes
// with the typed text (submitted) or with nothing (Отмена, Escape, a click
// outside).
Popup {
    id: dialog
    objectName: "resetDialog"
    signal submitted(string text)

    function openWith(prefill) {
        field.text = prefill
        open()
    }
    function send() {
        const text = field.text
        close()
        submitted(text)
    }

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(400, (parent ? parent.width : 400) - 48)
    modal: true
    dim: true
    focus: true
    padding: 24
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    onOpened: field.forceActiveFocus()

    Overlay.modal: Rectangle { color: Theme.modalBarrier }

    background: Item {
        Repeater {
            model: 3
            BoxShadow {
                required property int index
                target: plate
                radius: Theme.dialogRadius
                shadow: Theme.cardShadows[index]
            }
        }
        Rectangle {
            id: plate
            anchors.fill: parent
            radius: Theme.dialogRadius
            color: Theme.surface
        }
    }

    contentItem: Column {
        spacing: 16

        Text {
            textFormat: Text.PlainText
            text: "Сброс пароля"
            color: Theme.onSurface
            font.pixelSize: 22
            font.weight: Font.DemiBold
        }
        AppTextField {
            id: field
            objectName: "resetEmail"
            width: parent.width
            label: "Email"
            limit: InputLimits.email
            inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
            onAccepted: dialog.send()
        }
        Row {
            anchors.right: parent.right
            spacing: 8
            AuthTextButton {
                objectName: "resetCancel"
                text: "Отмена"
                onClicked: dialog.close()
            }
            AuthTextButton {
                objectName: "resetSend"
                text: "Отправить"
                onClicked: dialog.send()
            }
        }
    }
}
