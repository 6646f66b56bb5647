import QtQuick
import QtQuick.Controls
import Zelvo

// Asks before leaving a group or channel: true on "Покинуть"; "Отмена",
// the backdrop and Escape count as no.
Item {
    id: dialog
    objectName: "leaveConfirm"
    property string title

    implicitWidth: 360
    implicitHeight: column.implicitHeight + 48

    Column {
        id: column
        x: 24
        y: 24
        width: dialog.width - 48
        spacing: 20
        Text {
            objectName: "leaveConfirmTitle"
            width: parent.width
            text: dialog.title
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 20
            font.weight: Font.DemiBold
            color: Theme.onSurface
        }
        Row {
            anchors.right: parent.right
            spacing: 8
            TopicMenuButton {
                objectName: "leaveConfirmCancel"
                label: "Отмена"
                onClicked: Overlays.close(dialog, false)
            }
            AppButton {
                objectName: "leaveConfirmYes"
                implicitHeight: 40
                text: "Покинуть"
                onClicked: Overlays.close(dialog, true)
            }
        }
    }
}
