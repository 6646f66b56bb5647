import QtQuick
import QtQuick.Controls
import Zelvo

// "Вступить по ссылке": one field for an invitation link, an @address or a
// bare token. A text that cannot be one keeps the dialog open with an error
// under the field; otherwise the dialog closes and the join runs.
Item {
    id: dialog
    objectName: "joinLinkDialog"

    implicitWidth: 400
    implicitHeight: column.implicitHeight + 48

    JoinLinkState { id: joinState }
    readonly property alias joinLogic: joinState

    function submit() {
        if (joinState.submit(field.text) === "joining")
            Overlays.close(dialog, true)
    }

    Component.onCompleted: field.forceActiveFocus()

    Column {
        id: column
        x: 24
        y: 24
        width: dialog.width - 48
        spacing: 14

        Text {
            width: parent.width
            text: "Вступить по ссылке"
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 20
            font.weight: Font.DemiBold
            color: Theme.onSurface
        }
        AppTextField {
            id: field
            objectName: "joinLinkField"
            width: parent.width
            hint: joinState.hint
            inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhUrlCharactersOnly
            onTextEdited: joinState.edited()
            onAccepted: dialog.submit()
        }
        Text {
            objectName: "joinLinkError"
            visible: joinState.errorText.length > 0
            width: parent.width
            text: joinState.errorText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 12
            color: Theme.error
        }
        Row {
            anchors.right: parent.right
            spacing: 8
            AbstractButton {
                id: cancel
                objectName: "joinLinkCancel"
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
                objectName: "joinLinkSubmit"
                implicitHeight: 40
                text: "Вступить"
                onClicked: dialog.submit()
            }
        }
    }
}
