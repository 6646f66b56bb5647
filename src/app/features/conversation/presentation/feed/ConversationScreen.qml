import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zelvo

// One conversation: the title bar, the banner slots, the feed over the chat
// background with the scroll-to-latest button, and the composer slot or the
// closed-topic notice. Bound to one id for its whole life (the home column
// makes a new screen per id).
Rectangle {
    id: root
    objectName: "ConversationScreen"
    property var conversationId: 0

    color: Theme.chatBackground
    // A page of its own above the list (narrow windows), not the home's pane.
    readonly property bool pushed: root.StackView.index > 0

    ConversationScreenState {
        id: screenState
        conversationId: Number(root.conversationId)
        shown: root.visible && root.Window.active && root.Window.window !== null
               && root.Window.window.visibility !== Window.Minimized
        onScrollToLatestRequested: followTimer.restart()
        onJumpToIndexRequested: (index, alignment) => feed.jumpToIndex(index, alignment)
    }

    // The menu, readers, forward and thread of a message.
    MessageActionsView {
        id: messageActions
        conversationId: root.conversationId
        screenState: screenState
    }

    // Searching this conversation: the bar's search button calls openSearch().
    ConversationSearch {
        id: search
        conversationId: Number(root.conversationId)
    }
    readonly property alias search: search
    function openSearch() { search.open() }

    // After the frame that lays out the new rows.
    Timer {
        id: followTimer
        interval: 0
        onTriggered: feed.scrollToLatest()
    }

    // A forum without a selected topic shows its topic list in place of everything.
    Item {
        id: topicListSlot
        objectName: "topicListSlot"
        anchors.fill: parent
        visible: screenState.showsTopicList
        // Made once the header says forum, after the change that said so.
        Loader {
            id: topicListLoader
            anchors.fill: parent
            active: false
            sourceComponent: TopicListScreen { conversationId: root.conversationId }
        }
        Connections {
            target: screenState
            function onHeaderChanged() { Qt.callLater(() => { topicListLoader.active = screenState.showsTopicList }) }
        }
        Component.onCompleted: topicListLoader.active = screenState.showsTopicList
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        visible: !screenState.showsTopicList

        // Title bar: the header and the bar actions.
        Rectangle {
            id: titleBar
            objectName: "conversationTitleBar"
            Layout.fillWidth: true
            Layout.preferredHeight: Theme.titleBarHeight
            color: Theme.surface

            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: root.pushed ? 6 : 16
                anchors.rightMargin: 6
                spacing: root.pushed ? 4 : 12

                AppIconButton {
                    objectName: "conversationBack"
                    visible: root.pushed
                    Layout.alignment: Qt.AlignVCenter
                    iconName: "arrow-left"
                    tooltip: "Назад"
                    color: Theme.onSurface
                    onClicked: App.router.pop()
                }
                ConversationHeaderBar {
                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignVCenter
                    conversationId: root.conversationId
                    title: screenState.title
                    typing: screenState.someoneTyping
                }
                Row {
                    id: titleActions
                    objectName: "titleActions"
                    Layout.alignment: Qt.AlignVCenter
                    ConversationHeaderActions {
                        conversationId: root.conversationId
                        onSearchRequested: root.openSearch()
                    }
                }
            }
            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: Theme.dividerThickness
                color: Theme.divider
            }
        }

        TopicBar {
            Layout.fillWidth: true
            Layout.preferredHeight: implicitHeight
            conversationId: root.conversationId
        }

        // Group-call and pinned banners (filled by their own issues).
        Column {
            objectName: "bannerSlots"
            Layout.fillWidth: true
            GroupCallBanner {
                width: parent.width
                height: implicitHeight
                conversationId: root.conversationId
            }
            PinnedBanner {
                width: parent.width
                height: implicitHeight
                conversationId: root.conversationId
                actions: messageActions.actions
                jumpTo: (messageId) => screenState.startJumpTo(messageId)
            }
        }

        // Feed area.
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true

            ChatBackground {
                anchors.fill: parent

                BusyIndicator {
                    objectName: "feedLoading"
                    anchors.centerIn: parent
                    visible: screenState.feedStatus === "loading"
                    running: visible
                }
                Text {
                    objectName: "feedError"
                    anchors.fill: parent
                    anchors.margins: 24
                    visible: screenState.feedStatus === "error"
                    textFormat: Text.PlainText
                    text: screenState.feedErrorText
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    font.pixelSize: 14
                    color: Theme.textSecondary
                }
                MessageList {
                    id: feed
                    anchors.fill: parent
                    visible: screenState.feedStatus === "data"
                    screenState: screenState
                }
            }

            ScrollToBottomButton {
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                anchors.rightMargin: 12
                anchors.bottomMargin: 12
                shown: screenState.showScrollDown && screenState.feedStatus === "data"
                badge: screenState.badgeText
                onTapped: screenState.scrollDownTapped()
            }
        }

        // A closed topic: only owners and admins may write.
        Rectangle {
            objectName: "closedTopicBar"
            visible: screenState.topicClosedForMe
            Layout.fillWidth: true
            Layout.preferredHeight: 48
            color: Theme.surface
            Row {
                anchors.centerIn: parent
                spacing: 8
                AppIcon { name: "lock"; size: 16; color: Theme.textSecondary; anchors.verticalCenter: parent.verticalCenter }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    textFormat: Text.PlainText
                    text: "Тема закрыта — писать могут только администраторы"
                    font.pixelSize: 13
                    color: Theme.textSecondary
                }
            }
        }
        // The composer; a message sent from it brings the newest into view.
        Item {
            objectName: "composerSlot"
            visible: !screenState.topicClosedForMe && !search.searching
            Layout.fillWidth: true
            Layout.preferredHeight: visible ? composer.implicitHeight : 0
            MessageComposer {
                id: composer
                anchors.fill: parent
                conversationId: root.conversationId
                onSent: followTimer.restart()
            }
        }
    }

    // While searching: the field and chips over the title bar, the hits over the feed.
    ConversationSearchBar {
        id: searchBar
        z: 5
        anchors.top: parent.top
        width: parent.width
        visible: search.searching && !screenState.showsTopicList
        search: search
    }
    ConversationSearchResults {
        z: 5
        anchors.top: searchBar.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        visible: searchBar.visible && search.done
        search: search
        onJump: (messageId) => screenState.startJumpTo(messageId)
    }
}
