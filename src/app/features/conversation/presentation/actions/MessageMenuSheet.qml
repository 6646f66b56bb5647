import QtQuick
import QtQuick.Controls
import Zelvo

// The long-press form of a message's menu: the quick reactions, a divider,
// one row per action (destructive ones in the error colour). A tap closes
// the sheet with "react:" + emoji or the action's id.
Column {
    id: sheet
    objectName: "messageMenuSheet"
    property var items: []
    property var reactions: []

    bottomPadding: 8

    Item {
        width: sheet.width
        height: 28 + 2 * 12 + 16
        Row {
            id: reactionRow
            anchors.fill: parent
            anchors.leftMargin: 8
            anchors.rightMargin: 8
            anchors.topMargin: 12
            anchors.bottomMargin: 12
            readonly property real gap: (width - sheet.reactions.length * 44) / Math.max(1, sheet.reactions.length)
            leftPadding: gap / 2
            spacing: gap
            Repeater {
                model: sheet.reactions
                AbstractButton {
                    id: reaction
                    required property string modelData
                    objectName: "sheetReaction_" + index
                    required property int index
                    width: 44
                    height: 44
                    anchors.verticalCenter: parent.verticalCenter
                    hoverEnabled: true
                    onClicked: Overlays.close(this, "react:" + modelData)
                    background: Rectangle {
                        radius: width / 2
                        color: reaction.pressed ? Theme.splash : reaction.hovered ? Theme.hover : "transparent"
                    }
                    contentItem: Text {
                        text: reaction.modelData
                        textFormat: Text.PlainText
                        font.pixelSize: 26
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                    }
                }
            }
        }
    }
    Rectangle {
        width: sheet.width
        height: 1
        color: Theme.divider
    }
    Repeater {
        model: sheet.items
        AbstractButton {
            id: rowButton
            required property var modelData
            readonly property color tint: modelData.destructive ? Theme.error : Theme.onSurface
            objectName: "messageAction_" + modelData.value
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
