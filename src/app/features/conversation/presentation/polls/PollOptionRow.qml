import QtQuick
import QtQuick.Controls
import Zelvo

// One option of a poll: a rounded box, behind its content the result bar
// (when results show), the check of the user's own choice, the text and the
// percentage. Without `tappable` it does not react.
AbstractButton {
    id: row
    objectName: "pollOption_" + optionId
    property double optionId: 0
    property string optionText
    property bool chosen: false
    property bool showsBar: false
    property real barFraction: 0
    property color resultColor: "transparent"
    property string percent
    property bool tappable: false
    property color ink: Theme.bubbleInText

    enabled: tappable
    hoverEnabled: tappable
    implicitHeight: Math.max(38, line.implicitHeight + 16)
    implicitWidth: 220

    background: Rectangle {
        radius: 10
        color: "transparent"
        border.width: 1
        border.color: Qt.rgba(row.ink.r, row.ink.g, row.ink.b, 0.18)
        clip: true

        Rectangle {
            objectName: "pollOptionBar"
            visible: row.showsBar
            width: parent.width * row.barFraction
            height: parent.height
            radius: 10
            color: row.resultColor
        }
        Rectangle {
            anchors.fill: parent
            radius: 10
            color: row.ink
            opacity: row.pressed ? 0.12 : row.hovered ? 0.06 : 0
        }
    }

    contentItem: Item {
        Row {
            id: line
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.leftMargin: 12
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            spacing: 0

            AppIcon {
                visible: row.chosen
                objectName: "pollOptionCheck"
                name: "check-circle"
                size: 16
                color: row.ink
                anchors.verticalCenter: parent.verticalCenter
            }
            Item { visible: row.chosen; width: 6; height: 1 }
            Text {
                id: label
                textFormat: Text.PlainText
                width: line.width - (row.chosen ? 22 : 0) - (pct.visible ? pct.implicitWidth + 8 : 0)
                anchors.verticalCenter: parent.verticalCenter
                text: row.optionText
                wrapMode: Text.Wrap
                font.pointSize: 14.5 * 0.75
                color: row.ink
            }
            Item { visible: pct.visible; width: 8; height: 1 }
            Text {
                id: pct
                objectName: "pollOptionPercent"
                visible: row.showsBar
                textFormat: Text.PlainText
                anchors.verticalCenter: parent.verticalCenter
                text: row.percent
                font.pixelSize: 13
                font.weight: Font.DemiBold
                color: row.ink
                opacity: 0.8
            }
        }
    }
}
