import QtQuick
import QtQuick.Controls
import Zelvo

// One row of a popover menu: icon and label, in the error colour when the
// action is destructive (the entry's rows carry the colours).
AbstractButton {
    id: control
    property var row: ({})
    signal chosen()

    objectName: "popoverRow"
    implicitHeight: 40
    hoverEnabled: true
    padding: 0
    onClicked: chosen()

    background: Item {
        Rectangle {
            anchors.fill: parent
            radius: 8
            color: Theme.hover
            visible: control.hovered
        }
        Rectangle {
            anchors.fill: parent
            radius: 8
            color: Theme.splash
            visible: control.pressed
        }
    }

    contentItem: Row {
        leftPadding: 12
        rightPadding: 12
        spacing: 10

        Item {
            anchors.verticalCenter: parent.verticalCenter
            visible: control.row.iconSlot === true
            width: 18
            height: 18
            AppIcon {
                visible: control.row.hasIcon
                name: control.row.icon
                size: 18
                color: control.row.iconColor
            }
        }
        Text {
            textFormat: Text.PlainText
            anchors.verticalCenter: parent.verticalCenter
            width: control.width - x - 12
            text: control.row.label
            color: control.row.labelColor
            font.pixelSize: Theme.menuFontSize
            elide: Text.ElideRight
        }
    }
}
