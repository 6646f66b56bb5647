import QtQuick
import Zelvo

// Asks before the address book is read: true on "Продолжить".
Item {
    id: dialog
    objectName: "contactsImportDialog"

    implicitWidth: 420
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
            text: "Найти знакомых"
            wrapMode: Text.Wrap
            font.pixelSize: 20
            font.weight: Font.DemiBold
            color: Theme.onSurface
        }
        Text {
            width: parent.width
            textFormat: Text.PlainText
            text: "Мы сверим номера из вашей записной книжки с теми, кто уже пользуется zelvo, и покажем знакомых.\n\nНа сервер уходят только номера и имена из книжки — они нужны для сопоставления. Удалить их можно в любой момент кнопкой «Забыть импортированное»."
            wrapMode: Text.Wrap
            font.pixelSize: 14
            color: Theme.textSecondary
        }
        Row {
            anchors.right: parent.right
            spacing: 8
            TopicMenuButton {
                objectName: "contactsImportCancel"
                label: "Отмена"
                onClicked: Overlays.close(dialog, false)
            }
            AppButton {
                objectName: "contactsImportContinue"
                implicitHeight: 40
                text: "Продолжить"
                onClicked: Overlays.close(dialog, true)
            }
        }
    }
}
