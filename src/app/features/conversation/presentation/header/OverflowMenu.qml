import QtQuick
import Zelvo

// The bar's last button: scheduled messages, and the admin log for owners
// and admins. Takes no space while the conversation loads.
AppIconButton {
    id: root
    objectName: "overflowMenu"
    property var conversationId: 0
    property var entries: []
    visible: entries.length > 0
    width: visible ? 44 : 0
    size: 44
    iconSize: 24
    iconName: "dots-vertical"

    onClicked: {
        const rect = Overlays.anchorRectOf(root)
        if (!rect)
            return
        const items = entries.map(e => ({ value: e.value, label: e.label }))
        Overlays.showAppPopover(rect, items, 224, { side: "below" }, (value) => {
            if (value === "scheduled")
                Overlays.showAppModal("ScheduledMessagesScreen", { properties: { conversationId: root.conversationId } })
            else if (value === "admin-log")
                root.showAdminLog()
        })
    }

    function showAdminLog() {
        Overlays.showAppSheet(adminLogSheet, { isScrollControlled: true,
                                               properties: { conversationId: root.conversationId } })
    }

    Component { id: adminLogSheet; AdminLogSheet {} }
}
