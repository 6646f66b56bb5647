import QtQuick
import Zelvo

// The settings page, until it is built: its title bar with the modal's
// close control.
Rectangle {
    objectName: "SettingsScreen"
    color: Theme.background
    implicitWidth: 480
    implicitHeight: 560

    AppBar {
        id: bar
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        title: "Настройки"
    }
    PlaceholderPage {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: bar.bottom
        anchors.bottom: parent.bottom
        title: "SettingsScreen"
    }
}
