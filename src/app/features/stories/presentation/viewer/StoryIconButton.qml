import QtQuick
import QtQuick.Controls
import Zelvo

// A white icon button for the black story screens: the hover and press
// shades are white, whatever the theme.
AbstractButton {
    id: control
    property string iconName
    property string tooltip
    property real size: 40
    property real iconSize: 24
    property color color: "white"

    implicitWidth: size
    implicitHeight: size
    padding: 0
    hoverEnabled: true
    focusPolicy: Qt.NoFocus

    ToolTip.text: tooltip
    ToolTip.visible: hovered && tooltip.length > 0
    ToolTip.delay: 500

    background: Rectangle {
        radius: width / 2
        color: "white"
        opacity: control.pressed ? 0.2 : control.hovered && control.enabled ? 0.12 : 0
    }
    contentItem: Item {
        AppIcon {
            anchors.centerIn: parent
            name: control.iconName
            size: control.iconSize
            color: control.color
        }
    }
}
