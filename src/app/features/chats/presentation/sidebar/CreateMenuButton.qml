import QtQuick
import QtQuick.Controls
import Zelvo

// The round create button of the chat list's pane: a menu to add a story, a
// group, a channel, or to join by a link. The "+" turns by 45 degrees while
// the menu is open.
AbstractButton {
    id: fab
    objectName: "createFab"

    implicitWidth: 56
    implicitHeight: 56
    padding: 0
    hoverEnabled: true
    focusPolicy: Qt.NoFocus

    ToolTip.text: "Создать"
    ToolTip.visible: hovered && !menu.open
    ToolTip.delay: 500

    CreateMenu { id: menu }
    readonly property alias menu: menu

    onClicked: {
        if (!menu.press())
            return
        const anchor = Overlays.anchorRectOf(fab)
        if (!anchor) {
            menu.chosen(undefined)
            return
        }
        Overlays.showAppPopover(anchor, menu.items, 224, {}, (value) => fab.openChosen(menu.chosen(value)))
    }

    function openChosen(action) {
        if (action === "story")
            Overlays.showPortraitModal("CreateStoryScreen")
        else if (action === "group" || action === "channel")
            Overlays.showAppModal(action === "group" ? "CreateGroupScreen" : "CreateChannelScreen",
                                  { maxWidth: 520, properties: { createdAction: (c) => Chats.openConversationById(c.id, fab) } })
        else if (action === "join")
            Overlays.showAppSheet(joinDialog)
    }

    Component { id: joinDialog; JoinLinkDialog {} }

    background: Rectangle {
        radius: width / 2
        color: Theme.primary
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: "white"
            opacity: fab.pressed ? 0.12 : fab.hovered ? 0.08 : 0
        }
    }
    contentItem: Item {
        AppIcon {
            objectName: "createFabIcon"
            anchors.centerIn: parent
            name: "plus"
            size: 24
            color: "white"
            rotation: menu.open ? 45 : 0
            Behavior on rotation { NumberAnimation { duration: 220; easing.type: Easing.OutCubic } }
        }
    }
}
