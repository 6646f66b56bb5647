import QtQuick
import QtQuick.Controls
import Zelvo

// A scrolling list of conversation tiles over a ChatListModel. It can always
// be dragged (even when its rows fit), so a pull from the top refreshes.
AppListView {
    id: list

    signal rowTapped(double conversationId)
    // atPointer: a secondary click at (x, y) in window coordinates; else a long press.
    signal rowMenu(double conversationId, bool atPointer, double x, double y)
    signal refresh()
    // Search results: no menus.
    property bool menus: true

    clip: true
    boundsBehavior: Flickable.DragOverBounds
    flickableDirection: Flickable.VerticalFlick
    reuseItems: true
    cacheBuffer: 400
    ScrollBar.vertical: AppScrollBar { busy: wheel.running }
    WheelStepper {
        id: wheel
        view: list
    }

    ChatPullToRefresh {
        flickable: list
        onRefresh: list.refresh()
    }

    delegate: ConversationTile {
        required conversationId
        required title
        required initials
        required avatarUrl
        required typeIcon
        required online
        required activeCall
        required muted
        required preview
        required previewText
        required timeLabel
        required unread
        required badgeText
        required showBadge
        required showPin
        required selected
        required divider
        objectName: "chatRow_" + conversationId
        width: ListView.view ? ListView.view.width : 320
        longPressEnabled: list.menus
        secondaryClickEnabled: list.menus
        onTapped: list.rowTapped(conversationId)
        onLongPressed: list.rowMenu(conversationId, false, 0, 0)
        onSecondaryClicked: (p) => list.rowMenu(conversationId, true, p.x, p.y)
    }
}
