import QtQuick
import QtQuick.Controls
import Zelvo

// The theme's scroll bar: a 6 px rounded thumb that shows while scrolling
// or hovered.
ScrollBar {
    id: control
    // Set while the view scrolls itself (a wheel's eased steps), which the
    // bar does not see as the view moving.
    property bool busy: false
    padding: 2
    minimumSize: 0.05
    contentItem: Rectangle {
        implicitWidth: Theme.scrollBarThickness
        implicitHeight: Theme.scrollBarThickness
        radius: Theme.scrollBarRadius
        color: Theme.scrollThumb
        opacity: control.policy === ScrollBar.AlwaysOn || control.active || control.busy || control.hovered ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 300 } }
    }
}
