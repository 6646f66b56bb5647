import QtQuick
import QtQuick.Layouts
import Zelvo

// The report dialog; sending reports is not built yet, so it sends nothing.
Rectangle {
    id: dialog
    objectName: "reportDialog"
    property var userId: 0
    property string userName: ""
    property var messageId: 0
    implicitWidth: 400
    implicitHeight: 200
    color: Theme.surface

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        AppBar {
            Layout.fillWidth: true
            title: "Пожаловаться"
        }
        Text {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.margins: 20
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            text: "Жалобы на " + dialog.userName + " пока не отправляются."
            font.pixelSize: 14
            color: Theme.textSecondary
        }
    }
}
