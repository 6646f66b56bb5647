import QtQuick

// A mouse wheel over a vertical list: a fixed step a notch, eased over a few
// frames, stopping with the notches. The list's own wheel flick glides on
// for up to two seconds after the last notch, drawing all the while. A
// touchpad's scrolling stays the list's own.
WheelHandler {
    id: stepper
    required property Flickable view
    readonly property bool running: motion.running
    readonly property real step: Qt.styleHints.wheelScrollLines * 40
    // Where the notches so far take the list.
    property real goal: 0
    // A notch moved (or tried to move) the list.
    signal stepped()

    target: null
    acceptedDevices: PointerDevice.Mouse
    onWheel: (event) => stepper.notch(event.angleDelta.y)

    function stop() { motion.stop() }
    function notch(angle) {
        const v = stepper.view
        const top = v.originY - v.topMargin
        const bottom = v.originY + v.contentHeight + v.bottomMargin - v.height
        if (angle === 0 || bottom <= top)
            return
        stepped()
        const from = motion.running ? goal : v.contentY
        goal = Math.max(top, Math.min(bottom, from - angle / 120 * step))
        motion.stop()
        if (Math.abs(goal - v.contentY) < 0.5)
            return
        motion.from = v.contentY
        motion.to = goal
        motion.start()
    }

    property NumberAnimation motion: NumberAnimation {
        target: stepper.view
        property: "contentY"
        duration: 160
        easing.type: Easing.OutCubic
    }
}
