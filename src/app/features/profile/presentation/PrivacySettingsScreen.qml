import QtQuick
import Zelvo

// Who sees the photo, the status and the bio: not offered yet.
Rectangle {
    objectName: "PrivacySettingsScreen"
    color: Theme.background
    implicitWidth: 480
    implicitHeight: 420

    AppBar {
        id: bar
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        title: "Приватность"
    }
    EmptyState {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: bar.bottom
        anchors.bottom: parent.bottom
        iconName: "lock"
        title: "Настройки приватности"
        subtitle: "Скоро здесь можно будет выбрать, кто видит фото, статус и «о себе»."
    }
}
