import QtQuick
import Zelvo

// A 20 px ring with a gap, 2 px stroke, turning while it runs and shows.
Item {
    id: spinner
    property color color: Theme.primary
    property bool running: true
    width: 20
    height: 20

    SpinnerArc {
        anchors.fill: parent
        color: spinner.color
        strokeWidth: 2
        sweep: 270
    }

    RotationAnimator on rotation {
        from: 0
        to: 360
        duration: 1000
        loops: Animation.Infinite
        running: spinner.running && spinner.visible
    }
}
