import QtQuick
import QtQuick.Controls
import Zelvo

// The phone number of the account: nothing while it loads, failed or is not
// offered; the verified number with "Отвязать"; else the entry form, whose
// hint turns into the bot instruction once the link was opened.
Item {
    id: section
    objectName: "phoneSection"
    readonly property alias model: phone
    visible: phone.mode !== "hidden"
    implicitHeight: visible ? (phone.mode === "verified" ? verifiedRow.height : form.implicitHeight + 16) : 0
    height: implicitHeight

    PhoneSectionModel { id: phone }
    Component.onCompleted: phone.start()

    function askUnlink() {
        Overlays.showDialog(unlinkDialog, {}, function(answer) {
            if (answer === true)
                phone.unlink()
        })
    }

    Component {
        id: unlinkDialog
        ConfirmDialog {
            objectName: "phoneUnlinkDialog"
            title: "Отвязать номер?"
            text: "Вас перестанут находить по нему знакомые."
            confirmLabel: "Отвязать"
        }
    }

    Connections {
        target: phone
        function onNumberChanged() {
            if (field.text !== phone.number)
                field.text = phone.number
        }
    }

    Item {
        id: verifiedRow
        objectName: "phoneVerifiedRow"
        visible: phone.mode === "verified"
        width: parent.width
        height: Math.max(64, verifiedTexts.implicitHeight + 20)
        AppIcon {
            id: phoneIcon
            x: 20
            anchors.verticalCenter: parent.verticalCenter
            name: "phone"
            size: 22
            color: Theme.iconColor
        }
        Column {
            id: verifiedTexts
            anchors.left: phoneIcon.right
            anchors.leftMargin: 18
            anchors.right: unlinkButton.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            Text {
                objectName: "phoneVerifiedNumber"
                width: parent.width
                textFormat: Text.PlainText
                text: phone.verifiedNumber
                elide: Text.ElideRight
                font.pixelSize: 15
                color: Theme.onSurface
            }
            Text {
                width: parent.width
                textFormat: Text.PlainText
                text: "Подтверждён — по нему вас найдут знакомые"
                wrapMode: Text.Wrap
                font.pixelSize: 13
                color: Theme.textSecondary
            }
        }
        TextButton {
            id: unlinkButton
            objectName: "phoneUnlinkButton"
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            text: "Отвязать"
            onClicked: section.askUnlink()
        }
    }

    Column {
        id: form
        objectName: "phoneForm"
        visible: phone.mode === "form"
        x: 20
        y: 8
        width: parent.width - 40
        spacing: 6
        Row {
            width: parent.width
            spacing: 8
            TextField {
                id: field
                objectName: "phoneField"
                InputBound { objectName: "phoneFieldBound"; target: field; limit: InputLimits.phone }
                width: parent.width - confirmButton.width - 8
                height: 46
                enabled: !phone.busy
                leftPadding: prefix.x + prefix.implicitWidth
                rightPadding: 12
                verticalAlignment: TextInput.AlignVCenter
                inputMethodHints: Qt.ImhDialableCharactersOnly
                placeholderText: "900 123-45-67"
                placeholderTextColor: Theme.textSecondary
                font.pixelSize: 15
                color: Theme.onSurface
                selectionColor: Theme.primary
                selectedTextColor: Theme.onPrimary
                onTextEdited: {
                    phone.edit(text)
                    if (text !== phone.number)
                        text = phone.number
                }
                onAccepted: phone.verify()
                background: Rectangle {
                    radius: Theme.inputRadius
                    color: "transparent"
                    border.width: field.activeFocus ? Theme.inputFocusedOutlineWidth : 1
                    border.color: phone.error.length > 0 ? Theme.error
                                                         : (field.activeFocus ? Theme.primary : Theme.inputOutline)
                    Text {
                        id: prefix
                        x: 12
                        anchors.verticalCenter: parent.verticalCenter
                        textFormat: Text.PlainText
                        text: "+7 "
                        font.pixelSize: 15
                        color: Theme.onSurface
                    }
                }
            }
            AppButton {
                id: confirmButton
                objectName: "phoneConfirmButton"
                height: 46
                implicitWidth: 132
                text: phone.busy ? "" : "Подтвердить"
                enabled: !phone.busy
                onClicked: phone.verify()
                BusyIndicator {
                    objectName: "phoneConfirmSpinner"
                    anchors.centerIn: parent
                    width: 16
                    height: 16
                    visible: phone.busy
                    running: visible
                }
            }
        }
        Text {
            objectName: "phoneError"
            x: 12
            width: parent.width - 12
            visible: phone.error.length > 0
            textFormat: Text.PlainText
            text: phone.error
            wrapMode: Text.Wrap
            font.pixelSize: 12
            color: Theme.error
        }
        Text {
            objectName: "phoneHint"
            width: parent.width
            visible: !phone.linkOpened
            textFormat: Text.PlainText
            text: "Чтобы вас находили знакомые из записной книжки. Пока не подтверждён — по нему никого не находят."
            wrapMode: Text.Wrap
            font.pixelSize: 12
            color: Theme.textSecondary
        }
        Row {
            objectName: "phoneBotLine"
            width: parent.width
            visible: phone.linkOpened
            spacing: 8
            Text {
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, parent.width - doneButton.width - 8)
                textFormat: Text.PlainText
                text: "В боте нажмите «Поделиться номером»."
                wrapMode: Text.Wrap
                font.pixelSize: 12
                color: Theme.textSecondary
            }
            TextButton {
                id: doneButton
                objectName: "phoneDoneButton"
                anchors.verticalCenter: parent.verticalCenter
                text: "Я подтвердил"
                onClicked: phone.reload()
            }
        }
    }
}
