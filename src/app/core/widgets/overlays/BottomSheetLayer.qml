import QtQuick
import Zelvo

// A modal bottom sheet (narrow windows): slides up from the bottom edge over
// a dimmed backdrop; a tap outside or a drag down on the handle closes it.
FocusScope {
    id: overlay
    property OverlayEntry entry
    property real t: 0
    property real dragOffset: 0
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

    Rectangle {
        anchors.fill: parent
        color: Theme.sheetBarrier
        opacity: overlay.t
    }
    MouseArea {
        objectName: "sheetBarrier"
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        onClicked: if (overlay.entry.barrierDismissible) overlay.entry.dismiss()
        onWheel: (wheel) => wheel.accepted = true
    }

    QtObject {
        id: content
        property Item item: null
        readonly property size size: Overlays.bottomSheetSizeOf(overlay.entry, overlay.width, overlay.height,
                                                                (item ? item.implicitHeight : 0)
                                                                + Overlays.dragHandleStrip)
    }

    Rectangle {
        id: sheet
        objectName: "bottomSheet"
        width: content.size.width
        height: content.size.height + Theme.sheetRadius
        anchors.horizontalCenter: parent.horizontalCenter
        y: overlay.height - content.size.height * Motion.entranceAt(overlay.t, overlay.reversing) + overlay.dragOffset
        radius: Theme.sheetRadius
        color: Theme.surface

        MouseArea { anchors.fill: parent; acceptedButtons: Qt.AllButtons }

        Item {
            id: handleStrip
            width: parent.width
            height: Overlays.dragHandleStrip
            Rectangle {
                anchors.centerIn: parent
                width: 32
                height: 4
                radius: 2
                color: Theme.dragHandle
            }
            DragHandler {
                target: null
                xAxis.enabled: false
                onTranslationChanged: overlay.dragOffset = Math.max(0, translation.y)
                onActiveChanged: {
                    if (active) return
                    if (Overlays.sheetDragDismissesAt(overlay.dragOffset, content.size.height))
                        overlay.entry.dismiss()
                    else
                        overlay.dragOffset = 0
                }
            }
        }
        ModalScope {
            id: scope
            anchors.top: handleStrip.bottom
            width: parent.width
            height: content.size.height - Overlays.dragHandleStrip
            entry: overlay.entry
            clip: true
        }
    }
}
