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

    // By the entry's layer: card, page, sheet, popover, route.
    readonly property var layerFiles: ["ModalCardLayer.qml", "ModalPageLayer.qml", "BottomSheetLayer.qml",
                                       "PopoverLayer.qml", "ModalRouteLayer.qml"]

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

            readonly property Item layerItem: layerLoader.item
            Connections {
                target: frame.entry
                function onClosingChanged() { Qt.callLater(host.refocusTop) }
            }

            // Each kind of layer by its file, so none is compiled before an
            // entry of its kind first opens.
            Loader {
                id: layerLoader
                anchors.fill: parent
                Component.onCompleted: setSource(host.layerFiles[frame.entry.layer], { entry: frame.entry })
                onLoaded: {
                    if (frame.entry.layer === 0)
                        item.behind = Qt.binding(() => host.behind)
                }
            }
        }
    }

    SnackBar {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
    }
}
