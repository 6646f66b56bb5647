import QtQuick
import Zelvo

// The menus of a chat row: a popover at the pointer for a secondary click,
// a sheet for a long press; both end in ChatActions, which asks before the
// two actions that lose data and reports failures in a snack bar.
//
//   ChatActions { id: actions }
//   actions.openFor(conversationId, atPointer, windowX, windowY)
Item {
    id: root
    objectName: "chatActions"

    ChatActionsRunner { id: runner }
    readonly property alias runner: runner

    function openFor(conversationId, atPointer, x, y) {
        const items = runner.items(conversationId)
        if (items.length === 0)
            return
        if (atPointer)
            Overlays.showAppPopover(Qt.rect(x, y, 1, 1), items, 236, { side: "below" },
                                    (value) => root.chosen(conversationId, value, true))
        else
            Overlays.showAppSheet(sheet, { properties: { items: items } },
                                  (value) => root.chosen(conversationId, value, false))
    }

    function chosen(conversationId, value, requireListed) {
        if (runner.choose(conversationId, value, requireListed) !== "confirm")
            return
        const ask = runner.confirmation(value)
        Overlays.showAppSheet(confirm, { properties: { title: ask.title, message: ask.message } },
                              (yes) => { if (yes === true) runner.run(conversationId, value) })
    }

    Component { id: sheet; ChatActionsSheet {} }
    Component { id: confirm; ChatActionsConfirm {} }
}
