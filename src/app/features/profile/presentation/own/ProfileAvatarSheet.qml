import QtQuick
import Zelvo

// The avatar menu: change the photo, and remove it when there is one.
// Closes with "change" or "remove".
Item {
    id: sheet
    objectName: "profileAvatarSheet"
    property var actions: ["change"]

    implicitWidth: 360
    implicitHeight: column.implicitHeight + 16

    Column {
        id: column
        y: 8
        width: parent.width
        SettingsRow {
            objectName: "profileAvatarChange"
            width: parent.width
            iconName: "images"
            title: "Изменить фото"
            onClicked: Overlays.close(sheet, "change")
        }
        SettingsRow {
            objectName: "profileAvatarRemove"
            visible: sheet.actions.indexOf("remove") >= 0
            width: parent.width
            iconName: "trash"
            title: "Удалить фото"
            destructive: true
            onClicked: Overlays.close(sheet, "remove")
        }
    }
}
