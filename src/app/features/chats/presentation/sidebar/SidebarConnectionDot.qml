import QtQuick
import QtQuick.Controls
import Zelvo

// The realtime connection: green while connected, amber otherwise (also
// before the first connection and while realtime is off).
Rectangle {
    id: dot
    objectName: "sidebarConnectionDot"
    readonly property bool connected: status.connected
    readonly property string tooltip: status.tooltip

    width: 12
    height: 12
    radius: 6
    color: status.color
    border.width: 2
    border.color: Theme.surface
    Behavior on color {
        ColorAnimation { duration: 300; easing.type: Easing.Bezier; easing.bezierCurve: [0, 0, 0.58, 1, 1, 1] }
    }

    SidebarConnectionState { id: status }

    HoverHandler { id: hover }
    ToolTip.text: status.tooltip
    ToolTip.visible: hover.hovered
    ToolTip.delay: 500
}
