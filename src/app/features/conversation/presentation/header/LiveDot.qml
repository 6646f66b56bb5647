import QtQuick

// The pulsing dot of a running call: a 9 px green circle over a halo that
// grows and fades every 1400 ms. The animation is made at the first draw
// and goes with the dot.
Item {
    id: dot
    objectName: "liveDot"
    width: 12
    height: 12
    property real t: 0

    NumberAnimation on t {
        from: 0
        to: 1
        duration: 1400
        loops: Animation.Infinite
        running: dot.visible
    }

    Rectangle {
        anchors.centerIn: parent
        width: (dot.t + 0.4) * 12
        height: width
        radius: width / 2
        color: "#34D399"
        opacity: (1 - dot.t) * 0.6
    }
    Rectangle {
        anchors.centerIn: parent
        width: 9
        height: 9
        radius: 4.5
        color: "#10B981"
    }
}
