import QtQuick
import Zelvo

// A route over every page that is not opaque: its content draws the whole
// page, and it fades in and out. The barrier is transparent but takes every
// input, so the pages below stay untouched while it is shown.
FocusScope {
    id: overlay
    property OverlayEntry entry
    property real t: 0

    anchors.fill: parent
    focus: true
    // While it fades out the next click goes to what lies below.
    enabled: !entry.closing
    Keys.onEscapePressed: entry.dismiss()
    Component.onCompleted: {
        forceActiveFocus()
        entry.createContent(scope)
    }

    NumberAnimation on t { id: opening; from: 0; to: 1; duration: overlay.entry.transitionMs; easing.type: Easing.OutQuad }
    NumberAnimation {
        id: closing
        target: overlay
        property: "t"
        to: 0
        duration: overlay.entry.closeTransitionMs
        easing.type: Easing.OutQuad
        onFinished: overlay.entry.remove()
    }
    Connections {
        target: overlay.entry
        function onClosingChanged() {
            opening.stop()
            closing.start()
        }
    }

    Item {
        objectName: "modalRoute"
        anchors.fill: parent
        opacity: overlay.t

        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
            hoverEnabled: true
            onWheel: (wheel) => wheel.accepted = true
        }
        ModalScope {
            id: scope
            anchors.fill: parent
            entry: overlay.entry
        }
    }
}
