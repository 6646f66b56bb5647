import QtQuick
import Zelvo

// The contacts list, until it is built. Embedded (the chat list's contacts
// mode) it draws a mode bar with the back action instead of a page title.
Rectangle {
    id: screen
    objectName: "ContactsScreen"
    // Takes a user id: opens the private chat with that contact.
    property var openChatAction: null
    property bool embedded: false
    property var backAction: null

    color: Theme.background

    Item {
        id: modeBar
        objectName: "contactsModeBar"
        visible: screen.embedded
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: screen.embedded ? 48 : 0

        AppIconButton {
            objectName: "contactsBackButton"
            anchors.left: parent.left
            anchors.leftMargin: 4
            anchors.verticalCenter: parent.verticalCenter
            iconName: "arrow-left"
            tooltip: "Назад"
            onClicked: if (screen.backAction) screen.backAction()
        }
        Text {
            textFormat: Text.PlainText
            anchors.left: parent.left
            anchors.leftMargin: 52
            anchors.verticalCenter: parent.verticalCenter
            text: "Контакты"
            font.pixelSize: 15
            font.weight: Font.DemiBold
            color: Theme.onSurface
        }
    }
    AppBar {
        id: bar
        visible: !screen.embedded
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: screen.embedded ? 0 : implicitHeight
        title: "Контакты"
    }
    PlaceholderPage {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: screen.embedded ? modeBar.bottom : bar.bottom
        anchors.bottom: parent.bottom
        title: "ContactsScreen"
    }
}
