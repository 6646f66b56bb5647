import QtQuick
import QtQuick.Controls
import Zelvo

// A square icon button with a tooltip; clicked is its tap action.
AbstractButton {
    id: control
    property string iconName
    property string tooltip
    property real size: 40
    property real iconSize: 24
    // Unset: the muted text colour.
    property var color: undefined

    implicitWidth: size
    implicitHeight: size
    padding: 0
    hoverEnabled: true
    focusPolicy: Qt.NoFocus

    ToolTip.text: tooltip
    ToolTip.visible: hovered && tooltip.length > 0
    ToolTip.delay: 500

    background: Item {
        Rectangle {
            anchors.fill: parent
            radius: 8
            color: Theme.hover
            visible: control.hovered && control.enabled
        }
        Rectangle {
            anchors.fill: parent
            radius: 8
            color: Theme.splash
            visible: control.pressed
        }
    }

    contentItem: Item {
        AppIcon {
            anchors.centerIn: parent
            name: control.iconName
            size: control.iconSize
            color: control.color
            defaultColor: Theme.textSecondary
            opacity: control.enabled ? 1 : 0.38
        }
    }
}
