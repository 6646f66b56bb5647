import QtQuick
import QtQuick.Controls
import Zelvo

// The text action of a creation or settings page's bar; while busy it is
// disabled and shows a small progress circle in place of its text.
AbstractButton {
    id: action
    property bool busy: false

    enabled: !busy
    hoverEnabled: true
    focusPolicy: Qt.NoFocus
    implicitWidth: Math.max(64, label.implicitWidth + 24)
    implicitHeight: 40
    padding: 0

    background: Rectangle {
        radius: 10
        color: action.hovered && action.enabled ? Theme.hover : "transparent"
    }
    contentItem: Item {
        Text {
            id: label
            anchors.centerIn: parent
            visible: !action.busy
            text: action.text
            textFormat: Text.PlainText
            font.pixelSize: 15
            font.weight: Font.DemiBold
            color: Theme.primary
        }
        AuthProgressRing {
            objectName: action.objectName + "Progress"
            anchors.centerIn: parent
            visible: action.busy
            size: 18
            stroke: 2
        }
    }
}
