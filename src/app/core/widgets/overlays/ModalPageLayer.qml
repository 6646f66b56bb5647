import QtQuick
import Zelvo

// A modal shown as a full page of its own (narrow windows), entering like
// any other page.
FocusScope {
    id: overlay
    property OverlayEntry entry
    property real t: 0
    readonly property bool reversing: entry.closing

    anchors.fill: parent
    focus: true
    // While it fades out the next click goes to what lies below.
    enabled: !entry.closing
    Keys.onEscapePressed: entry.dismiss()
    Component.onCompleted: {
        forceActiveFocus()
        entry.createContent(scope)
    }

    NumberAnimation on t { id: opening; from: 0; to: 1; duration: overlay.entry.transitionMs }
    NumberAnimation {
        id: closing
        target: overlay
        property: "t"
        to: 0
        duration: overlay.entry.closeTransitionMs
        onFinished: overlay.entry.remove()
    }
    Connections {
        target: overlay.entry
        function onClosingChanged() {
            opening.stop()
            closing.start()
        }
    }

    Rectangle {
        id: page
        objectName: "modalPage"
        width: parent.width
        height: parent.height
        y: Motion.pageShiftAt(overlay.t, overlay.reversing, height)
        opacity: Motion.pageOpacityAt(overlay.t, overlay.reversing)
        color: Theme.background

        // The pages below take no input while this one is shown.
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
