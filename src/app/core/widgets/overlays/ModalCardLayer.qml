import QtQuick
import Zelvo

// A centred card over a dimmed, blurred backdrop (wide windows).
FocusScope {
    id: overlay
    property OverlayEntry entry
    property Item behind: null
    property real t: 0
    readonly property bool reversing: entry.closing

    anchors.fill: parent
    focus: true
    // While it fades out the next click goes to what lies below.
    enabled: !entry.closing
    Keys.onEscapePressed: entry.dismiss()
    Component.onCompleted: {
        forceActiveFocus()
        content.item = entry.createContent(scope)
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

    Loader {
        anchors.fill: parent
        active: overlay.behind !== null && Overlays.blurAvailable(overlay)
        opacity: overlay.t
        source: "ModalBackdropBlur.qml"
        onLoaded: item.blurred = overlay.behind
    }
    Rectangle {
        anchors.fill: parent
        color: Theme.modalBarrier
        opacity: overlay.t
    }
    MouseArea {
        objectName: "modalBarrier"
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        hoverEnabled: true
        onClicked: if (overlay.entry.barrierDismissible) overlay.entry.dismiss()
        onWheel: (wheel) => wheel.accepted = true
    }

    QtObject {
        id: content
        property Item item: null
        readonly property size size: Overlays.cardSizeOf(overlay.entry, overlay.width, overlay.height,
                                                         item ? item.implicitWidth : 0,
                                                         item ? item.implicitHeight : 0)
    }

    Item {
        id: box
        objectName: "modalCard"
        // On whole pixels: a card's edge halfway across a pixel lets the
        // card below show through it as a line (one modal over another).
        x: Math.round((parent.width - width) / 2)
        y: Math.round((parent.height - height) / 2)
        width: Math.round(content.size.width)
        height: Math.round(content.size.height)
        opacity: Motion.cardOpacityAt(overlay.t, overlay.reversing)
        transform: [
            Scale {
                origin.x: box.width / 2
                origin.y: box.height / 2
                xScale: Motion.cardScaleAt(overlay.t, overlay.reversing)
                yScale: xScale
            },
            Translate { y: Motion.cardOffsetAt(overlay.t, overlay.reversing, box.height) }
        ]

        Repeater {
            model: 3
            BoxShadow {
                required property int index
                target: card
                radius: Theme.dialogRadius
                shadow: Theme.cardShadows[index]
            }
        }
        Rectangle {
            id: card
            anchors.fill: parent
            radius: Theme.dialogRadius
            color: Theme.surface
            border.width: 1
            border.color: Theme.cardBorder
            // Clicks on the card stay on the card.
            MouseArea { anchors.fill: parent; acceptedButtons: Qt.AllButtons }
            ModalScope {
                id: scope
                anchors.fill: parent
                entry: overlay.entry
                clip: true
            }
        }
    }
}
