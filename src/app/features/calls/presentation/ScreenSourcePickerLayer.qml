import QtQuick
import Zelvo

// Hosts the source dialog above whatever it covers (the call overlay lies
// above the application's own modal layer). A click beside the card closes
// it without a choice.
Item {
    id: host
    objectName: "screenSourcePicker"
    visible: dialogLoader.active
    focus: dialogLoader.active
    property var _callback: null

    // Opens the dialog; callback gets the chosen source's id, or "" when
    // closed without a choice.
    function showScreenSourcePicker(callback) {
        if (dialogLoader.active) return
        host._callback = callback
        dialogLoader.active = true
    }
    // Closes without a choice (the call left the view that opened it).
    function close() {
        if (dialogLoader.active) host._finish("")
    }
    function _finish(sourceId) {
        const callback = host._callback
        host._callback = null
        dialogLoader.active = false
        if (callback) callback(sourceId)
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.modalBarrier
        MouseArea {
            objectName: "sourcesBarrier"
            anchors.fill: parent
            hoverEnabled: true
            onClicked: host._finish("")
            onWheel: function(wheel) { wheel.accepted = true }
        }
    }
    Rectangle {
        id: card
        objectName: "sourcesCard"
        anchors.centerIn: parent
        width: Math.min(720, host.width - 48)
        height: Math.min(560, host.height - 48, dialogLoader.item ? dialogLoader.item.implicitHeight : 560)
        radius: Theme.dialogRadius
        color: Theme.surface
        opacity: dialogLoader.active ? 1 : 0
        scale: dialogLoader.active ? 1 : 0.96
        Behavior on opacity { NumberAnimation { duration: Motion.modalMs; easing.type: Easing.OutCubic } }
        Behavior on scale { NumberAnimation { duration: Motion.modalMs; easing.type: Easing.OutCubic } }

        MouseArea { anchors.fill: parent }
        Loader {
            id: dialogLoader
            anchors.fill: parent
            active: false
            sourceComponent: ScreenSourceDialog {
                onChosen: function(sourceId) { host._finish(sourceId) }
                onCancelled: host._finish("")
            }
        }
    }
    Keys.onEscapePressed: host._finish("")
}
