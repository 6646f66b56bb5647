import QtQuick
import QtQuick.Controls
import Zelvo

// The theme's scroll bar: a 6 px rounded thumb that shows while scrolling
// or hovered.
ScrollBar {
    id: control
    padding: 2
    minimumSize: 0.05
    contentItem: Rectangle {
        implicitWidth: Theme.scrollBarThickness
        implicitHeight: Theme.scrollBarThickness
        radius: Theme.scrollBarRadius
        color: Theme.scrollThumb
        opacity: control.policy === ScrollBar.AlwaysOn || control.active || control.hovered ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 300 } }
    }
}
