import QtQuick
import Zelvo

// The layer of open modals, sheets and popover menus, and the snack bar.
// It lies above the pages and below the call overlay.
Item {
    id: host
    objectName: "overlayHost"
    // What a card's backdrop blurs.
    property Item behind: null

    // The window's own controls (tooltips) take the theme too.
    readonly property QtObject themedWindow: Window.window
    onThemedWindowChanged: Theme.attachWindow(themedWindow)

    Component.onCompleted: Overlays.attachHost(host)

    // Keys (Escape) go to the topmost entry that is not closing, else back
    // to the page.
    function refocusTop() {
        for (let i = entryRepeater.count - 1; i >= 0; --i) {
            const frame = entryRepeater.itemAt(i)
            if (frame && !frame.entry.closing && frame.layerItem) {
                frame.layerItem.forceActiveFocus()
                return
            }
        }
        // Unless the action of the closed entry put the focus somewhere (the
        // composer for an edit).
        const w = host.Window.window
        let item = w ? w.activeFocusItem : null
        while (item && item !== host)
            item = item.parent
        if (host.behind && (item === host || !w || !w.activeFocusItem || w.activeFocusItem === w.contentItem))
            host.behind.forceActiveFocus()
    }

    Repeater {
        id: entryRepeater
        model: Overlays.entries
        delegate: Item {
            id: frame
            required property OverlayEntry entry
            width: host.width
            height: host.height

            Component { id: cardLayer; ModalCardLayer { entry: frame.entry; behind: host.behind } }
            Component { id: pageLayer; ModalPageLayer { entry: frame.entry } }
            Component { id: sheetLayer; BottomSheetLayer { entry: frame.entry } }
            Component { id: popoverLayer; PopoverLayer { entry: frame.entry } }
            Component { id: routeLayer; ModalRouteLayer { entry: frame.entry } }

            readonly property Item layerItem: layerLoader.item
            Connections {
                target: frame.entry
                function onClosingChanged() { Qt.callLater(host.refocusTop) }
            }

            Loader {
                id: layerLoader
                anchors.fill: parent
                sourceComponent: [cardLayer, pageLayer, sheetLayer, popoverLayer, routeLayer][frame.entry.layer]
            }
        }
    }

    SnackBar {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
    }
}
