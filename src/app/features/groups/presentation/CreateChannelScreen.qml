import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zelvo

// "Новый канал": a name, an optional public address and the open switch.
// createdAction(conversation) runs after the page has closed itself.
Item {
    id: page
    objectName: "createChannelScreen"
    property var createdAction: null

    implicitWidth: 480
    implicitHeight: column.implicitHeight + Theme.titleBarHeight + 32

    CreateChannelState { id: channel }
    readonly property alias channel: channel

    Component.onCompleted: channel.attach(page)
    Component.onDestruction: channel.close()

    Connections {
        target: channel
        function onCreated(conversation) {
            const action = page.createdAction
            Overlays.close(page, true)
            if (action)
                action(conversation)
        }
    }

    function submit() { channel.submit(nameField.text, slugField.text) }

    AppBar {
        id: bar
        width: parent.width
        title: "Новый канал"
        GroupBarAction {
            objectName: "createChannelSubmit"
            text: "Создать"
            busy: channel.busy
            onClicked: page.submit()
        }
    }

    Flickable {
        anchors.top: bar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        contentHeight: column.implicitHeight + 32
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: AppScrollBar {}

        Column {
            id: column
            x: 16
            y: 16
            width: parent.width - 32
            spacing: 14

            GroupFormField {
                id: nameField
                objectName: "createChannelName"
                width: parent.width
                label: "Название канала"
                iconName: "broadcast"
                limit: InputLimits.groupName
                error: channel.nameError
                onAccepted: page.submit()
                Component.onCompleted: focusField()
            }
            GroupFormField {
                id: slugField
                objectName: "createChannelSlug"
                width: parent.width
                label: "Публичный адрес (необязательно)"
                prefix: "@"
                help: "По адресу канал можно найти и открыть в вебе"
                limit: InputLimits.groupAddress
                error: channel.slugError
                inputHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText | Qt.ImhLatinOnly
                onAccepted: page.submit()
            }
            GroupSwitchRow {
                objectName: "createChannelPublic"
                width: parent.width + 32
                x: -16
                title: "Открытый канал"
                subtitle: "Любой может подписаться по адресу"
                isOn: channel.isPublic
                onFlipped: (on) => channel.isPublic = on
            }
        }
    }
}
