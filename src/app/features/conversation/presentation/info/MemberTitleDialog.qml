import QtQuick
import QtQuick.Controls
import Zelvo

// Asks for a member's title: closes with the trimmed text ("" removes the
// title) on "Сохранить" or Enter; "Отмена", the backdrop and Escape give
// nothing.
Item {
    id: dialog
    objectName: "memberTitleDialog"
    property string initialTitle

    implicitWidth: 380
    implicitHeight: column.implicitHeight + 48

    function save() { Overlays.close(dialog, field.text.trim()) }

    Column {
        id: column
        x: 24
        y: 24
        width: dialog.width - 48
        spacing: 16
        Text {
            width: parent.width
            textFormat: Text.PlainText
            text: "Звание участника"
            font.pixelSize: 20
            font.weight: Font.DemiBold
            color: Theme.onSurface
        }
        AppTextField {
            id: field
            objectName: "memberTitleField"
            width: parent.width
            text: dialog.initialTitle
            limit: InputLimits.memberTitle
            hint: "Например: «основатель» (пусто — убрать)"
            focus: true
            onAccepted: dialog.save()
            Component.onCompleted: forceActiveFocus()
        }
        Row {
            anchors.right: parent.right
            spacing: 8
            TopicMenuButton {
                objectName: "memberTitleCancel"
                label: "Отмена"
                onClicked: Overlays.dismiss(dialog)
            }
            AppButton {
                objectName: "memberTitleSave"
                implicitHeight: 40
                text: "Сохранить"
                onClicked: dialog.save()
            }
        }
    }
}
