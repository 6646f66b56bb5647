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

    Repeater {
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

            Loader {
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
