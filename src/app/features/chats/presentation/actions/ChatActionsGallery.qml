import QtQuick
import Zelvo

// The home screen with one of the chat list's menus open, for the render
// tool and tests; not reachable from the product. demo: "popover", "sheet",
// "confirm", "editor", "newFolder", "create" or "join". The conversation is
// the selected one (the render tool's --select).
Item {
    id: gallery
    objectName: "chatActionsGallery"
    property string demo: ""

    HomeScreen { anchors.fill: parent }

    ChatActionsRunner { id: runner }
    CreateMenu { id: createMenu }

    Component { id: sheet; ChatActionsSheet {} }
    Component { id: confirm; ChatActionsConfirm {} }
    Component { id: editor; FolderEditor {} }
    Component { id: join; JoinLinkDialog {} }

    function open() {
        const id = Chats.selectedConversationId
        if (demo === "popover")
            Overlays.showAppPopover(Qt.rect(180, 150, 1, 1), runner.items(id), 236, { side: "below" })
        else if (demo === "sheet")
            Overlays.showAppSheet(sheet, { properties: { items: runner.items(id) } })
        else if (demo === "confirm") {
            const ask = runner.confirmation("delete")
            Overlays.showAppSheet(confirm, { properties: { title: ask.title, message: ask.message } })
        } else if (demo === "editor")
            Overlays.showAppSheet(editor, { isScrollControlled: true,
                                            properties: { folderId: Chats.folders.folders[0].id } })
        else if (demo === "newFolder")
            Overlays.showAppSheet(editor, { isScrollControlled: true, properties: { folderId: 0 } })
        else if (demo === "create")
            Overlays.showAppPopover(Qt.rect(Chats.listColumnWidth - 72, gallery.height - 72, 56, 56),
                                    createMenu.items, 224, {})
        else if (demo === "join")
            Overlays.showAppSheet(join)
    }

    Timer {
        interval: 20
        repeat: true
        running: gallery.demo.length > 0
        onTriggered: {
            if (Chats.state.count === 0 || !Chats.folders || Chats.folders.status !== "data")
                return
            stop()
            gallery.open()
        }
    }
}
