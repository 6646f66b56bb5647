import QtQuick
import QtQuick.Controls
import Zelvo

// The 64 px bar at the top of the chat list's pane: the stories strip with
// the connection dot on the left, search, contacts, saved messages and
// settings on the right. The search field slides over the bar; the text it
// commits and the contacts mode are read by the chat list through the
// singleton Search (Search.query, Search.searching, Search.results,
// Search.contactsMode). The header itself shows no results.
Item {
    id: header
    objectName: "sidebarHeader"

    // Takes a Conversation: the chat list passes its own, so a conversation
    // opened here opens exactly like a tapped row. Without one it opens the
    // usual way (beside the list on a wide window, as a page otherwise).
    property var openAction: null

    implicitWidth: 320
    implicitHeight: 64

    readonly property bool searchOpen: headerState.searchOpen
    readonly property bool storiesOpen: headerState.storiesOpen

    function open(conversation) {
        if (header.openAction) header.openAction(conversation)
        else Chats.openConversationById(conversation.id, header)
    }

    SidebarHeaderState {
        id: headerState
        onFocusSearchField: field.forceActiveFocus()
        onClearSearchField: field.clear()
        onSavedOpened: (conversation) => header.open(conversation)
    }

    // The bar.
    Rectangle {
        anchors.fill: parent
        color: Theme.surface

        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 0.5
            color: Theme.divider
        }

        Item {
            id: stripBox
            anchors.left: parent.left
            anchors.leftMargin: 10
            anchors.right: buttons.left
            anchors.rightMargin: 4
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            clip: true

            StoriesStrip {
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                onTapped: headerState.openStories()
            }
        }

        Row {
            id: buttons
            anchors.right: parent.right
            anchors.rightMargin: 10
            anchors.verticalCenter: parent.verticalCenter

            AppIconButton {
                objectName: "sidebarSearchButton"
                iconName: "search"
                tooltip: "Поиск"
                size: 44
                iconSize: 24
                onClicked: headerState.openSearch()
            }
            AppIconButton {
                objectName: "sidebarContactsButton"
                iconName: "users"
                tooltip: "Контакты"
                size: 44
                iconSize: 24
                color: headerState.contactsMode ? Theme.primary : undefined
                onClicked: headerState.toggleContacts()
            }
            AppIconButton {
                objectName: "sidebarSavedButton"
                iconName: "bookmark"
                tooltip: "Избранное"
                size: 44
                iconSize: 24
                onClicked: headerState.openSaved()
            }
            AppIconButton {
                objectName: "sidebarSettingsButton"
                iconName: "settings"
                tooltip: "Настройки"
                size: 44
                iconSize: 24
                onClicked: Overlays.showAppModal("SettingsScreen")
            }
        }
    }

    // The stories overlay, while it is open.
    Loader {
        anchors.fill: parent
        active: headerState.storiesOpen
        sourceComponent: StoriesOverlay {
            onCloseRequested: headerState.closeStories()
        }
    }

    // The search layer: always there, transparent and out of the pointer's
    // way while closed; it grows out of the search button.
    Rectangle {
        id: searchLayer
        objectName: "sidebarSearchLayer"
        anchors.fill: parent
        color: Theme.surface
        enabled: headerState.searchOpen
        visible: opacity > 0
        opacity: headerState.searchOpen ? 1 : 0
        scale: headerState.searchOpen ? 1 : 0.97
        transformOrigin: Item.Right
        Behavior on opacity {
            NumberAnimation { duration: 160; easing.type: Easing.Bezier; easing.bezierCurve: [0, 0, 0.58, 1, 1, 1] }
        }
        Behavior on scale {
            NumberAnimation { duration: 180; easing.type: Easing.OutCubic }
        }

        // Open, the layer takes the pointer: nothing below reacts.
        MouseArea {
            anchors.fill: parent
            hoverEnabled: true
        }

        TextField {
            id: field
            objectName: "sidebarSearchField"
            InputBound { objectName: "sidebarSearchFieldBound"; target: field; limit: InputLimits.searchQuery }
            anchors.left: parent.left
            anchors.leftMargin: 12
            anchors.right: closeSearch.left
            anchors.rightMargin: 4
            anchors.verticalCenter: parent.verticalCenter
            height: 40
            leftPadding: 38
            rightPadding: 12
            verticalAlignment: TextInput.AlignVCenter
            font.pixelSize: 15
            color: Theme.onSurface
            selectionColor: Theme.primary
            selectedTextColor: Theme.onPrimary
            placeholderText: "Поиск по чатам, людям, сообщениям"
            placeholderTextColor: Theme.textSecondary
            inputMethodHints: Qt.ImhNoPredictiveText
            EnterKey.type: Qt.EnterKeySearch
            onTextChanged: headerState.queryChanged(text)
            background: Rectangle {
                radius: Theme.inputRadius
                color: Theme.inputFill
                border.width: field.activeFocus ? Theme.inputFocusedOutlineWidth : 1
                border.color: field.activeFocus ? Theme.primary : Theme.inputOutline
                Item {
                    width: 38
                    height: 34
                    anchors.verticalCenter: parent.verticalCenter
                    AppIcon {
                        anchors.centerIn: parent
                        name: "search"
                        size: 18
                        color: Theme.textSecondary
                    }
                }
            }
        }

        AppIconButton {
            id: closeSearch
            objectName: "sidebarCloseSearchButton"
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            iconName: "x"
            tooltip: "Закрыть поиск"
            size: 44
            iconSize: 24
            onClicked: headerState.closeSearch()
        }
    }
}
