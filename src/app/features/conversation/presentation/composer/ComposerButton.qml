import QtQuick
import QtQuick.Controls
import Zelvo

// A 40 x 40 icon button of the composer; without an action it is disabled
// and drawn at 40 % opacity.
AbstractButton {
    id: control
    property string iconName
    property string tooltip
    property bool accent: false

    implicitWidth: 40
    implicitHeight: 40
    padding: 0
    hoverEnabled: true
    focusPolicy: Qt.NoFocus

    ToolTip.text: tooltip
    ToolTip.visible: hovered && tooltip.length > 0
    ToolTip.delay: 500

    background: Rectangle {
        radius: 10
        color: control.hovered && control.enabled ? Theme.hover : "transparent"
    }
    contentItem: Item {
        AppIcon {
            anchors.centerIn: parent
            name: control.iconName
            size: 22
            color: control.accent ? Theme.primary : Theme.textSecondary
            opacity: control.enabled ? 1 : 0.4
        }
    }
}
