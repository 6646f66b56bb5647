import QtQuick
import Zelvo

// A system event of the feed (calls, members, pins) as a small centred chip.
// A "pinned" event with its message jumps there when tapped.
Item {
    id: root
    objectName: "systemChip"
    property string text
    property string iconName: "users"
    property bool missed: false
    property bool turned: false
    property double pinnedTarget: -1
    signal jump(double messageId)

    readonly property color ink: missed ? Theme.error : Theme.onSurfaceVariant
    readonly property real maxWidth: Math.max(80, width - 24)

    implicitHeight: plate.height + 12
    implicitWidth: plate.width

    Rectangle {
        id: plate
        anchors.centerIn: parent
        width: row.implicitWidth + 24
        height: Math.max(icon.height, label.height) + 10
        radius: 12
        color: root.missed ? Qt.rgba(Theme.error.r, Theme.error.g, Theme.error.b, Theme.error.a * 0.1) : Qt.rgba(Theme.inputFill.r, Theme.inputFill.g, Theme.inputFill.b, Theme.inputFill.a * 0.6)

        Row {
            id: row
            anchors.centerIn: parent
            spacing: 6
            AppIcon {
                id: icon
                anchors.verticalCenter: parent.verticalCenter
                name: root.iconName
                size: 14
                color: root.ink
                rotation: root.turned ? 135 : 0
            }
            Text {
                id: label
                objectName: "systemChipText"
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, root.maxWidth - 24 - 20)
                textFormat: Text.PlainText
                text: root.text
                wrapMode: Text.Wrap
                font.pixelSize: 12
                font.weight: root.missed ? Font.DemiBold : Font.Normal
                color: root.ink
            }
        }

        TapHandler {
            enabled: root.pinnedTarget >= 0
            onTapped: root.jump(root.pinnedTarget)
        }
        HoverHandler {
            enabled: root.pinnedTarget >= 0
            cursorShape: Qt.PointingHandCursor
        }
    }
}
