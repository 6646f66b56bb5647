import QtQuick
import QtQuick.Controls
import Zelvo

// Who read a message: loaded once when the sheet opens, dropped with it.
Item {
    id: root
    objectName: "readersSheet"
    property var conversationId: 0
    property var messageId: 0
    implicitHeight: 320
    height: 320

    MessageReaders {
        id: readers
        conversationId: Number(root.conversationId)
        messageId: Number(root.messageId)
        Component.onCompleted: load()
    }
    readonly property alias readers: readers

    BusyIndicator {
        objectName: "readersLoading"
        anchors.centerIn: parent
        visible: readers.status === "loading"
        running: visible
    }
    Text {
        objectName: "readersMessage"
        anchors.centerIn: parent
        visible: readers.status === "error" || readers.status === "empty"
        textFormat: Text.PlainText
        text: readers.status === "error" ? "Не удалось загрузить" : "Пока никто не прочитал"
        font.pixelSize: 14
        color: Theme.textSecondary
    }
    AppListView {
        objectName: "readersList"
        anchors.fill: parent
        visible: readers.status === "data"
        clip: true
        model: readers.rows
        delegate: Item {
            required property var modelData
            width: ListView.view.width
            height: 56
            AppAvatar {
                id: avatar
                x: 16
                anchors.verticalCenter: parent.verticalCenter
                width: 36
                height: 36
                radius: 18
                initials: parent.modelData.initials
                avatarId: parent.modelData.id
                avatarUrl: parent.modelData.avatarUrl
            }
            Text {
                anchors.left: avatar.right
                anchors.leftMargin: 16
                anchors.right: parent.right
                anchors.rightMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                textFormat: Text.PlainText
                text: parent.modelData.name
                elide: Text.ElideRight
                font.pixelSize: 15
                color: Theme.onSurface
            }
        }
    }
}
