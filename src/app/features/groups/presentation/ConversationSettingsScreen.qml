import QtQuick
import QtQuick.Layouts
import Zelvo

// A conversation's settings: not built yet.
Rectangle {
    id: page
    objectName: "conversationSettingsScreen"
    property var conversationId: 0
    implicitWidth: 480
    implicitHeight: 360
    color: Theme.background

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        AppBar { Layout.fillWidth: true; title: "Настройки беседы" }
        Item { Layout.fillWidth: true; Layout.fillHeight: true }
    }
}
