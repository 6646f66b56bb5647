import QtQuick
import QtQuick.Controls
import Zelvo

// The admin log: requested once per opening, read only.
Item {
    id: root
    objectName: "adminLogSheet"
    property var conversationId: 0
    readonly property real windowHeight: Window.window ? Window.window.height : 600
    implicitHeight: Math.round(windowHeight * 0.6)
    height: implicitHeight

    AdminLog {
        id: log
        conversationId: Number(root.conversationId)
        Component.onCompleted: load()
    }
    readonly property alias log: log

    BusyIndicator {
        objectName: "adminLogLoading"
        anchors.centerIn: parent
        visible: log.status === "loading"
        running: visible
    }
    Text {
        objectName: "adminLogMessage"
        anchors.centerIn: parent
        visible: log.status === "error" || log.status === "empty"
        textFormat: Text.PlainText
        text: log.status === "error" ? "Не удалось загрузить журнал" : "Записей нет"
        font.pixelSize: 14
        color: Theme.textSecondary
    }
    AppListView {
        objectName: "adminLogList"
        anchors.fill: parent
        anchors.topMargin: 8
        visible: log.status === "data"
        clip: true
        model: log.rows
        delegate: Item {
            id: row
            required property var modelData
            width: ListView.view.width
            height: 52
            AppIcon {
                id: icon
                x: 16
                anchors.verticalCenter: parent.verticalCenter
                name: "history"
                size: 20
                color: Theme.iconColor
            }
            Column {
                anchors.left: icon.right
                anchors.leftMargin: 16
                anchors.right: time.left
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                Text {
                    width: parent.width
                    textFormat: Text.PlainText
                    text: row.modelData.title
                    elide: Text.ElideRight
                    font.pixelSize: 14
                    color: Theme.onSurface
                }
                Text {
                    width: parent.width
                    textFormat: Text.PlainText
                    text: row.modelData.subtitle
                    elide: Text.ElideRight
                    font.pixelSize: 12
                    color: Theme.textSecondary
                }
            }
            Text {
                id: time
                anchors.right: parent.right
                anchors.rightMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                textFormat: Text.PlainText
                text: row.modelData.time
                font.pixelSize: 11
                color: Theme.textSecondary
            }
        }
    }
}
