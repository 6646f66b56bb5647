import QtQuick
import QtQuick.Controls
import Zelvo

// The popover's header: the six quick reactions in one 44 px row; a tap
// closes the popover with "react:" + emoji.
Item {
    id: header
    objectName: "messageMenuHeader"
    implicitHeight: 48
    height: 48
    width: parent ? parent.width : 224

    Row {
        id: row
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        height: 44
        readonly property var reactions: MessageReactionsList.quick
        readonly property real gap: (width - reactions.length * 30) / Math.max(1, reactions.length)
        leftPadding: gap / 2
        spacing: gap
        Repeater {
            model: row.reactions
            AbstractButton {
                id: reaction
                required property string modelData
                required property int index
                objectName: "popoverReaction_" + index
                width: 30
                height: 30
                // By the row's id: a delegate loses its parent as the popover closes.
                y: (row.height - height) / 2
                hoverEnabled: true
                onClicked: Overlays.close(this, "react:" + modelData)
                background: Rectangle {
                    radius: width / 2
                    color: reaction.pressed ? Theme.splash : reaction.hovered ? Theme.hover : "transparent"
                }
                contentItem: Text {
                    text: reaction.modelData
                    textFormat: Text.PlainText
                    font.pixelSize: 20
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
            }
        }
    }
}
