import QtQuick
import Zelvo

// The message actions of a conversation screen: the menu (a sheet on long
// press, a 224 px popover at the pointer on secondary click), the readers
// and forward sheets, the report dialog and the comment thread.
Item {
    id: root
    objectName: "messageActionsView"
    property var conversationId: 0
    // The screen's state: its menu and thread requests arrive here.
    property var screenState: null
    property bool mounted: true
    readonly property alias actions: actions
    width: 0
    height: 0

    Component.onDestruction: mounted = false

    MessageActions {
        id: actions
        conversationId: Number(root.conversationId)
        onReadersRequested: (messageId) => root.showReaders(messageId)
        onForwardRequested: (messageId) => root.showForwardPicker(messageId)
        onReportRequested: (userId, userName, messageId) => {
            if (root.mounted)
                Reports.showReportDialog(root, userId, userName, messageId)
        }
    }

    Connections {
        target: root.screenState
        function onMessageMenuRequested(messageId, isMine, globalPosition) {
            root.showMessageMenu(messageId, isMine, globalPosition)
        }
        function onThreadRequested(messageId) { actions.openThread(messageId) }
    }

    // The open menu: one click reaches the row and the bubble inside it, and
    // a second menu under the first would outlive the chosen action.
    property OverlayEntry openMenu: null
    function showMessageMenu(messageId, isMine, globalPosition) {
        if (openMenu && !openMenu.closing)
            return
        const items = actions.actionsFor(messageId, isMine)
        if (items.length === 0)
            return
        if (globalPosition === undefined || globalPosition === null)
            openMenu = showMessageSheet(messageId, items)
        else
            openMenu = showMessagePopover(messageId, items, globalPosition)
    }

    function showMessageSheet(messageId, items) {
        return Overlays.showAppSheet(menuSheet, { properties: { items: items, reactions: MessageReactionsList.quick } },
                              (value) => { if (value !== undefined && root.mounted) actions.runAction(value, messageId) })
    }

    function showMessagePopover(messageId, items, globalPosition) {
        // The overlay fills the window: window coordinates are its own.
        const local = root.mapFromGlobal(globalPosition.x, globalPosition.y)
        const p = root.mapToItem(null, local.x, local.y)
        return Overlays.showAppPopover(Qt.rect(p.x, p.y, 1, 1), items, 224,
                                { side: "below", header: menuHeader, headerHeight: 48 },
                                (value) => { if (value !== undefined && root.mounted) actions.runAction(value, messageId) })
    }

    function showReaders(messageId) {
        Overlays.showAppSheet(readersSheet, { properties: { conversationId: root.conversationId, messageId: messageId } })
    }

    function showForwardPicker(messageId) {
        Overlays.showAppSheet(forwardSheet, { isScrollControlled: true,
                                              properties: { targets: actions.forwardTargets() } },
                              (target) => { if (target) actions.forward(messageId, target.id, target.name) })
    }

    Component { id: menuSheet; MessageMenuSheet {} }
    Component { id: menuHeader; MessageMenuHeader {} }
    Component { id: readersSheet; ReadersSheet {} }
    Component { id: forwardSheet; ForwardSheet {} }
}
