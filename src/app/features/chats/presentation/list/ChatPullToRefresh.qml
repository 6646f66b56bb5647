import QtQuick
import Zelvo

// Pull-to-refresh for a list dragged past its top (touch, or a mouse drag
// where the list follows it; the wheel never overshoots). Releasing beyond
// the threshold asks for a refresh once.
Item {
    id: pull
    property Flickable flickable
    // How far past the top a drag must go.
    property real threshold: 72
    signal refresh()

    readonly property real distance: flickable ? Math.max(0, -flickable.verticalOvershoot) : 0
    readonly property bool armed: distance >= threshold

    parent: flickable
    z: 10
    width: flickable ? flickable.width : 0
    height: 0

    Connections {
        target: pull.flickable
        function onDragEnded() { if (pull.armed) pull.refresh() }
    }

    Rectangle {
        objectName: "pullIndicator"
        visible: pull.distance > 4
        anchors.horizontalCenter: parent.horizontalCenter
        y: Math.min(pull.distance, pull.threshold) - height - 4
        width: 32
        height: 32
        radius: 16
        color: Theme.surface
        border.width: 1
        border.color: Theme.divider
        opacity: Math.min(1, pull.distance / pull.threshold)
        AppIcon {
            anchors.centerIn: parent
            name: "chevron-down"
            size: 18
            color: pull.armed ? Theme.primary : Theme.textSecondary
            rotation: pull.armed ? 180 : 0
        }
    }
}
