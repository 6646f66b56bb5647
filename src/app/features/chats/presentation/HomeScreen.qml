import QtQuick
import Zelvo

// "/chats": from 900 px the list in a 320 px column beside the selected
// conversation (a placeholder while none is selected), below that the list
// alone, where a tap pushes the conversation's own page.
Rectangle {
    id: home
    objectName: "HomeScreen"

    readonly property real windowWidth: Window.window ? Window.window.width : width
    readonly property bool twoColumn: Chats.isTwoColumn(windowWidth)
    readonly property double selectedId: Chats.selectedConversationId

    color: Theme.background

    // Widened under a pushed conversation page: back to two columns with it.
    onTwoColumnChanged: if (twoColumn) settleTimer.restart()
    Timer {
        id: settleTimer
        interval: 0
        onTriggered: Chats.settleForWidth(home.windowWidth)
    }

    ChatListView {
        id: list
        width: home.twoColumn ? Chats.listColumnWidth : home.width
        height: home.height
        twoColumn: home.twoColumn
    }

    Rectangle {
        objectName: "homeDivider"
        visible: home.twoColumn
        x: list.width
        width: 1
        height: home.height
        color: Theme.divider
    }

    Item {
        id: side
        objectName: "homeSidePane"
        visible: home.twoColumn
        x: list.width + 1
        width: Math.max(0, home.width - x)
        height: home.height

        // Nothing selected.
        Rectangle {
            objectName: "noChatSelected"
            anchors.fill: parent
            visible: home.selectedId <= 0
            color: Qt.rgba(Theme.surfaceContainerHighest.r, Theme.surfaceContainerHighest.g,
                           Theme.surfaceContainerHighest.b, 0.3)
            Column {
                anchors.centerIn: parent
                spacing: 20
                BrandMark {
                    anchors.horizontalCenter: parent.horizontalCenter
                    size: 72
                    width: 72
                    height: 72
                    opacity: 0.5
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "Выберите чат, чтобы начать общение"
                    textFormat: Text.PlainText
                    font.pixelSize: 15
                    color: Theme.onSurfaceVariant
                }
            }
        }

        // A new conversation screen for each selected id; selecting the same
        // one again keeps the current screen.
        Repeater {
            model: home.twoColumn && home.selectedId > 0 ? [home.selectedId] : []
            delegate: Loader {
                required property var modelData
                objectName: "conversationPane"
                width: side.width
                height: side.height
                Component.onCompleted: setSource(
                    "qrc:/qt/qml/Zelvo/features/conversation/presentation/feed/ConversationScreen.qml",
                    { conversationId: modelData })
            }
        }
    }
}
