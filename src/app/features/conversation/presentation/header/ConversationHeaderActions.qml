import QtQuick
import Zelvo

// The bar's buttons: search (unless left out), the call buttons of the
// conversation's type, and the overflow menu. While the conversation loads
// only the search button shows.
Row {
    id: root
    objectName: "conversationHeaderActions"
    property var conversationId: 0
    property bool includeSearch: true
    signal searchRequested()
    spacing: 0

    ConversationHeaderView {
        id: header
        conversationId: Number(root.conversationId)
    }
    readonly property alias header: header

    AppIconButton {
        objectName: "searchButton"
        visible: root.includeSearch
        width: visible ? 44 : 0
        size: 44
        iconSize: 24
        iconName: "search"
        tooltip: "Поиск в беседе"
        onClicked: root.searchRequested()
    }
    Repeater {
        model: header.callButtons
        AppIconButton {
            required property var modelData
            objectName: "callButton_" + modelData.action
            size: 44
            iconSize: 24
            iconName: modelData.icon
            tooltip: modelData.tooltip
            onClicked: {
                if (header.runCall(modelData.action))
                    App.router.push("/group-call/" + root.conversationId)
            }
        }
    }
    OverflowMenu {
        conversationId: root.conversationId
        entries: header.overflowEntries
    }
}
