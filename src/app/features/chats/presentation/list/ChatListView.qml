import QtQuick
import QtQuick.Controls
import Zelvo

// The chat list's pane: the sidebar header, the filter chips and the list
// of the chosen filter, the archive or the sidebar search's results. What it
// shows is decided by ChatListPane; this file only draws it.
Rectangle {
    id: pane
    objectName: "chatListView"

    // Two columns: the selected conversation's row is highlighted.
    property bool twoColumn: false
    readonly property alias logic: logic
    readonly property bool contactsMode: Search.contactsMode

    color: Theme.surface
    clip: true

    ChatListPane {
        id: logic
        chats: Chats
        search: Search
        context: pane
        twoColumn: pane.twoColumn
        onReloadFailed: (text) => Overlays.showSnackBar(text)
        onOpenFailed: (text) => Overlays.showSnackBar(text)
        onRowMenuRequested: (id, atPointer, x, y) => chatActions.openFor(id, atPointer, x, y)
    }

    // The chat rows' menus (popover at the pointer, sheet on a long press).
    ChatActions { id: chatActions }

    // The sidebar header (64 px) with the stories strip at its left.
    Item {
        id: headerSlot
        objectName: "sidebarHeaderSlot"
        width: parent.width
        height: 64
        z: 2

        Loader {
            id: headerLoader
            objectName: "sidebarHeaderLoader"
            anchors.fill: parent
            sourceComponent: SidebarHeader {
                openAction: (conversation) => logic.openSearchRow(conversation.id)
            }
        }
        // The bar as it stands until the header is placed here.
        Rectangle {
            visible: !headerLoader.item
            anchors.fill: parent
            color: Theme.surface
            Rectangle {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                height: 0.5
                color: Theme.divider
            }
            Loader {
                id: storiesSlot
                objectName: "storiesSlot"
                x: 10
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }

    // The filter chips, only while the list (not the search) shows.
    Loader {
        id: chipsSlot
        objectName: "filterChipsSlot"
        anchors.top: headerSlot.bottom
        width: parent.width
        visible: logic.view !== "search" && !pane.contactsMode
        height: visible && item ? item.implicitHeight : 0
        sourceComponent: ChatFilterChips {}
    }

    // Contacts mode fills everything below the header.
    Loader {
        id: contactsSlot
        objectName: "contactsSlot"
        anchors.top: headerSlot.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        visible: pane.contactsMode
        active: pane.contactsMode
        sourceComponent: ContactsScreen {
            embedded: true
            openChatAction: (userId) => logic.openChatWith(userId)
            backAction: () => { Search.contactsMode = false }
        }
    }

    // The content: a cross-fade whenever the filter or the search mode
    // changes; reloads alone keep the shown view (and its scroll position).
    Item {
        id: content
        objectName: "chatListContent"
        anchors.top: chipsSlot.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        visible: !pane.contactsMode
        clip: true

        property string key: logic.contentKey
        property bool onA: true
        property bool ready: false

        Component.onCompleted: {
            pageA.pageKey = key
            pageA.active = true
            ready = true
        }
        onKeyChanged: {
            if (!ready)
                return
            const incoming = onA ? pageB : pageA
            const outgoing = onA ? pageA : pageB
            incoming.active = false
            incoming.pageKey = key
            incoming.opacity = 0
            incoming.enabled = true
            incoming.active = true
            outgoing.enabled = false
            onA = !onA
            fadeIn.target = incoming
            fadeOut.target = outgoing
            fadeIn.restart()
            fadeOut.restart()
        }

        Loader {
            id: pageA
            property string pageKey
            anchors.fill: parent
            active: false
            z: content.onA ? 1 : 0
            sourceComponent: pageComponent
        }
        Loader {
            id: pageB
            property string pageKey
            anchors.fill: parent
            active: false
            z: content.onA ? 0 : 1
            sourceComponent: pageComponent
        }
        NumberAnimation {
            id: fadeIn
            property: "opacity"
            to: 1
            duration: 160
            easing.type: Easing.OutCubic
        }
        NumberAnimation {
            id: fadeOut
            property: "opacity"
            to: 0
            duration: 160
            easing.type: Easing.InCubic
            onFinished: if (target) target.active = false
        }
    }

    Component {
        id: pageComponent
        Item {
            id: page
            // The page of one key follows the view until another key takes
            // over; then it keeps what it showed while it fades out.
            readonly property string pageKey: parent ? parent.pageKey : ""
            property string shownView: "loading"
            Binding {
                target: page
                property: "shownView"
                value: logic.view
                when: page.pageKey === logic.contentKey
                restoreMode: Binding.RestoreNone
            }
            Loader {
                anchors.fill: parent
                sourceComponent: {
                    switch (page.shownView) {
                    case "loading": return spinnerView
                    case "error": return errorView
                    case "empty": return emptyView
                    case "list": return mainListView
                    case "archiveLoading": return spinnerView
                    case "archiveError": return archiveErrorView
                    case "archiveEmpty": return archiveEmptyView
                    case "archive": return archiveListView
                    case "search": return searchView
                    }
                    return spinnerView
                }
            }
        }
    }

    component RetryButton: AbstractButton {
        id: retry
        hoverEnabled: true
        implicitHeight: 40
        implicitWidth: retryLabel.implicitWidth + 40
        background: Rectangle {
            radius: Theme.buttonRadius
            color: retry.hovered ? Theme.hover : "transparent"
            border.width: 1
            border.color: Theme.outline
        }
        contentItem: Text {
            id: retryLabel
            text: retry.text
            textFormat: Text.PlainText
            color: Theme.primary
            font.pixelSize: 14
            font.weight: Font.DemiBold
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
    }

    Component {
        id: spinnerView
        Item {
            objectName: "chatListSpinner"
            AuthProgressRing { anchors.centerIn: parent; size: 32; stroke: 3 }
        }
    }

    // Nothing loaded yet and the load failed.
    Component {
        id: errorView
        Flickable {
            id: errorFlick
            objectName: "chatListError"
            contentHeight: Math.max(height + 1, errorColumn.y + errorColumn.implicitHeight + 24)
            flickableDirection: Flickable.VerticalFlick
            boundsBehavior: Flickable.DragOverBounds
            ChatPullToRefresh { flickable: errorFlick; onRefresh: logic.refresh() }
            Column {
                id: errorColumn
                y: (pane.Window.window ? pane.Window.window.height : pane.height) * 0.28
                width: parent.width
                spacing: 12
                AppIcon {
                    anchors.horizontalCenter: parent.horizontalCenter
                    name: "cloud-off"
                    size: 56
                    color: Theme.error
                }
                Text {
                    objectName: "chatListErrorText"
                    width: parent.width - 48
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: logic.errorText
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    font.pixelSize: 14
                    color: Theme.onSurface
                }
                RetryButton {
                    objectName: "chatListRetry"
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "Повторить"
                    onClicked: logic.retry()
                }
            }
        }
    }

    Component {
        id: emptyView
        Flickable {
            id: emptyFlick
            objectName: "chatListEmpty"
            contentHeight: height + 1
            flickableDirection: Flickable.VerticalFlick
            boundsBehavior: Flickable.DragOverBounds
            ChatPullToRefresh { flickable: emptyFlick; onRefresh: logic.refresh() }
            EmptyState {
                y: (pane.Window.window ? pane.Window.window.height : pane.height) * 0.22
                width: parent.width - 32
                x: 16
                iconName: "message-square"
                title: "Пока нет чатов"
                subtitle: "Найдите человека через поиск или создайте группу"
            }
        }
    }

    Component {
        id: mainListView
        ChatRowsList {
            objectName: "chatList"
            model: logic.model
            onRowTapped: (id) => logic.openRow(id)
            onRowMenu: (id, atPointer, x, y) => logic.rowMenuRequested(id, atPointer, x, y)
            onRefresh: logic.refresh()
        }
    }

    Component {
        id: archiveListView
        ChatRowsList {
            objectName: "archiveList"
            model: logic.archiveModel
            onRowTapped: (id) => logic.openRow(id)
            onRowMenu: (id, atPointer, x, y) => logic.rowMenuRequested(id, atPointer, x, y)
            onRefresh: logic.refresh()
        }
    }

    Component {
        id: archiveErrorView
        Flickable {
            id: archiveErrorFlick
            objectName: "archiveError"
            contentHeight: height + 1
            flickableDirection: Flickable.VerticalFlick
            boundsBehavior: Flickable.DragOverBounds
            ChatPullToRefresh { flickable: archiveErrorFlick; onRefresh: logic.refresh() }
            Text {
                anchors.centerIn: parent
                width: parent.width - 32
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: "Не удалось загрузить архив"
                textFormat: Text.PlainText
                font.pixelSize: 14
                color: Theme.textSecondary
            }
        }
    }

    Component {
        id: archiveEmptyView
        Flickable {
            id: archiveEmptyFlick
            objectName: "archiveEmpty"
            contentHeight: height + 1
            flickableDirection: Flickable.VerticalFlick
            boundsBehavior: Flickable.DragOverBounds
            ChatPullToRefresh { flickable: archiveEmptyFlick; onRefresh: logic.refresh() }
            EmptyState {
                anchors.centerIn: parent
                width: parent.width - 32
                iconName: "archive"
                title: "Архив пуст"
                subtitle: "Чаты можно убрать сюда долгим нажатием"
            }
        }
    }

    Component {
        id: searchView
        ChatSearchResults {
            objectName: "chatSearchResults"
            logic: pane.logic
        }
    }

    // The create button floats over the lower right corner in every mode.
    CreateMenuButton {
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 16
        z: 5
    }
}
