import QtQuick
import Zelvo

// The round button over the feed that goes back to the newest message, with
// the count of new messages that arrived meanwhile.
Item {
    id: root
    objectName: "scrollToBottomButton"
    property bool shown: false
    property string badge: ""
    signal tapped()

    width: 42
    height: 42
    opacity: shown ? 1 : 0
    scale: shown ? 1 : 0.8
    visible: opacity > 0
    enabled: shown
    Behavior on opacity { NumberAnimation { duration: 160 } }
    Behavior on scale { NumberAnimation { duration: 160; easing.type: Easing.OutCubic } }

    BoxShadow {
        target: circle
        radius: 21
        shadow: ({ color: Qt.rgba(0, 0, 0, 0.38), dx: 0, dy: 2, blur: 8, spread: 0 })
    }
    Rectangle {
        id: circle
        anchors.fill: parent
        radius: 21
        color: Theme.surface
        AppIcon {
            anchors.centerIn: parent
            name: "chevron-down"
            size: 26
            color: Theme.onSurfaceVariant
        }
    }
    TapHandler {
        onTapped: root.tapped()
    }

    Rectangle {
        objectName: "scrollToBottomBadge"
        visible: root.badge.length > 0
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.topMargin: -6
        anchors.rightMargin: -2
        width: Math.max(18, badgeText.implicitWidth + 10)
        height: badgeText.implicitHeight + 2
        radius: height / 2
        color: Theme.accent
        border.width: 1.5
        border.color: Theme.surface
        Text {
            id: badgeText
            objectName: "scrollToBottomBadgeText"
            anchors.centerIn: parent
            textFormat: Text.PlainText
            text: root.badge
            color: "white"
            font.pointSize: 10.5 * 0.75
            font.weight: Font.DemiBold
        }
    }
}
