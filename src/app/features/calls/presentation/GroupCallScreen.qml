import QtQuick
import QtQuick.Layouts
import Zelvo

// The group call's page; the call itself is not placed yet.
Rectangle {
    id: page
    objectName: "GroupCallScreen"
    property var conversationId: 0
    color: Theme.background

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        AppBar {
            Layout.fillWidth: true
            title: "Групповой звонок"
        }
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Text {
                anchors.centerIn: parent
                textFormat: Text.PlainText
                text: "Групповые звонки скоро появятся"
                font.pixelSize: 15
                color: Theme.textSecondary
            }
        }
    }
}
