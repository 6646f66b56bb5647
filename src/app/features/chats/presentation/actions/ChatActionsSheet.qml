import QtQuick
import QtQuick.Controls
import Zelvo

// The long-press form of a chat's menu: one row per action (24 px icon and
// label), the destructive one in the error colour. A tap closes the sheet
// with the row's action.
Column {
    id: sheet
    objectName: "chatActionsSheet"
    property var items: []

    topPadding: 4
    bottomPadding: 8

    Repeater {
        model: sheet.items
        AbstractButton {
            id: rowButton
            required property var modelData
            readonly property color tint: modelData.destructive ? Theme.error : Theme.onSurface
            objectName: "chatAction_" + modelData.value
            width: sheet.width
            implicitHeight: 52
            hoverEnabled: true
            padding: 0
            onClicked: Overlays.close(this, modelData.value)

            background: Rectangle {
                color: rowButton.pressed ? Theme.splash : rowButton.hovered ? Theme.hover : "transparent"
            }
            contentItem: Row {
                leftPadding: 20
                rightPadding: 20
                spacing: 16
                AppIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: rowButton.modelData.icon
                    size: 24
                    color: rowButton.modelData.destructive ? Theme.error : Theme.iconColor
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    width: rowButton.width - x - 20
                    text: rowButton.modelData.label
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.pixelSize: 15
                    color: rowButton.tint
                }
            }
        }
    }
}
