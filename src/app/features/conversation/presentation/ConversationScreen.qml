import QtQuick
import Zelvo

PlaceholderPage {
    objectName: "ConversationScreen"
    title: "/chats/:id"
    property var conversationId: 0
}
