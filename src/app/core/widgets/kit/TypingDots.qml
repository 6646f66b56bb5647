import QtQuick
import Zelvo

// Three dots that bounce one after another while someone types. The
// animation runs only while the dots can be seen.
Row {
    id: root
    property color color: Theme.textSecondary
    property real dotSize: 4
    property real phase: 0

    spacing: 2.4
    height: dotSize + 4

    NumberAnimation on phase {
        from: 0
        to: 1
        duration: Motion.typingMs
        loops: Animation.Infinite
        running: root.visible && root.Window.visibility !== Window.Hidden
                 && root.Window.visibility !== Window.Minimized
    }

    Repeater {
        model: 3
        Rectangle {
            required property int index
            width: root.dotSize
            height: root.dotSize
            radius: root.dotSize / 2
            color: root.color
            y: 4 - Motion.typingLiftAt(index, root.phase)
        }
    }
}
