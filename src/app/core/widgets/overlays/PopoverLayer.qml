import QtQuick
import Zelvo

// A popover menu card at its computed place, growing out of its anchor;
// a tap outside closes it with nothing.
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
        if (entry.hasHeader) entry.createHeader(headerSlot)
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

    MouseArea {
        objectName: "popoverBarrier"
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        onPressed: (mouse) => { mouse.accepted = true; overlay.entry.dismiss() }
        onWheel: (wheel) => wheel.accepted = true
    }

    Item {
        id: box
        objectName: "popoverCard"
        x: overlay.entry.placement.left
        y: overlay.entry.placement.top
        width: overlay.entry.popoverWidth
        height: column.implicitHeight
        opacity: Motion.popoverOpacityAt(overlay.t, overlay.entry.closing)
        transform: Scale {
            readonly property point origin_: Overlays.alignmentPointOf(overlay.entry.placement.originX,
                                                                     overlay.entry.placement.originY,
                                                                     box.width, box.height)
            origin.x: origin_.x
            origin.y: origin_.y
            xScale: Motion.popoverScaleAt(overlay.t, overlay.entry.closing)
            yScale: xScale
        }

        PopoverSurface {
            anchors.fill: parent
            // Clicks on the card stay on the card.
            MouseArea { anchors.fill: parent; acceptedButtons: Qt.AllButtons }
        }

        ModalScope {
            anchors.fill: parent
            entry: overlay.entry

            Column {
                id: column
                width: parent.width
                topPadding: 6
                bottomPadding: 6

                Item {
                    id: headerSlot
                    width: parent.width
                    height: childrenRect.height
                    visible: overlay.entry.hasHeader
                }
                Rectangle {
                    visible: overlay.entry.hasHeader
                    width: parent.width
                    height: 1
                    color: Theme.divider
                    opacity: 0.6
                }
                Item {
                    visible: overlay.entry.hasHeader
                    width: 1
                    height: 4
                }
                Repeater {
                    model: overlay.entry.rows
                    PopoverRow {
                        required property var modelData
                        width: column.width
                        row: modelData
                        implicitHeight: overlay.entry.rowHeight
                        onChosen: overlay.entry.choose(modelData.index)
                    }
                }
            }
        }
    }
}
