import QtQuick
import QtQuick.Controls
import Zelvo

// Asks before deleting an own story: true on "Удалить", false on "Отмена";
// a tap beside it answers nothing.
Item {
    id: dialog
    objectName: "storyDeleteDialog"
    implicitWidth: 360
    implicitHeight: column.implicitHeight + 48

    Column {
        id: column
        x: 24
        y: 24
        width: dialog.width - 48
        spacing: 20
        Text {
            width: parent.width
            text: "Удалить историю?"
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 20
            font.weight: Font.DemiBold
            color: Theme.onSurface
        }
        Row {
            anchors.right: parent.right
            spacing: 8
            StoryDialogButton {
                objectName: "storyDeleteCancel"
                text: "Отмена"
                onClicked: Overlays.close(dialog, false)
            }
            StoryDialogButton {
                objectName: "storyDeleteConfirm"
                text: "Удалить"
                destructive: true
                onClicked: Overlays.close(dialog, true)
            }
        }
    }
}
