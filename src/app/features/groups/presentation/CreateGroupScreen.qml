import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zelvo

// "Новая группа": a name, members found by searching for people, "Создать".
// createdAction(conversation) runs after the page has closed itself.
Item {
    id: page
    objectName: "createGroupScreen"
    property var createdAction: null

    implicitWidth: 480
    implicitHeight: 600

    CreateGroupState { id: group }
    UserSearchSheetState { id: search }
    readonly property alias group: group
    readonly property alias search: search

    Component.onCompleted: group.attach(page)
    Component.onDestruction: {
        group.close()
        search.close()
    }

    Connections {
        target: group
        function onCreated(conversation) {
            const action = page.createdAction
            Overlays.close(page, true)
            if (action)
                action(conversation)
        }
    }

    function submit() { group.submit(nameField.text) }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        AppBar {
            Layout.fillWidth: true
            title: "Новая группа"
            GroupBarAction {
                objectName: "createGroupSubmit"
                text: "Создать"
                busy: group.busy
                onClicked: page.submit()
            }
        }

        AppTextField {
            id: nameField
            objectName: "createGroupName"
            Layout.fillWidth: true
            Layout.margins: 16
            Layout.bottomMargin: 8
            label: "Название группы"
            limit: InputLimits.groupName
            iconName: "users"
            inputMethodHints: Qt.ImhNone
            onAccepted: page.submit()
            Component.onCompleted: forceActiveFocus()
        }

        // The chip row's place is kept while nobody is picked, so that the
        // first tick (and unticking the last) moves neither the search
        // field nor the results under the pointer.
        Item {
            objectName: "createGroupChipPlace"
            Layout.fillWidth: true
            Layout.preferredHeight: 72

            AppListView {
                id: chips
                objectName: "createGroupChips"
                anchors.fill: parent
                visible: count > 0
                orientation: ListView.Horizontal
                leftMargin: 16
                rightMargin: 16
                spacing: 8
                clip: true
                model: group.picked
                delegate: Rectangle {
                    id: chip
                    objectName: "createGroupChip" + index
                    required property int index
                    required property double userId
                    required property string label
                    required property string initials
                    required property string avatarUrl
                    y: (ListView.view.height - height) / 2
                    height: 36
                    width: chipRow.implicitWidth + 8
                    radius: 18
                    color: Theme.inputFill
                    border.width: 1
                    border.color: Theme.inputOutline
                    Row {
                        id: chipRow
                        x: 2
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 6
                        AppAvatar {
                            width: 30
                            height: 30
                            radius: 15
                            initials: chip.initials
                            avatarId: chip.userId
                            avatarUrl: chip.avatarUrl
                        }
                        Text {
                            objectName: "createGroupChipLabel" + chip.index
                            anchors.verticalCenter: parent.verticalCenter
                            text: DisplayText.cut(chip.label)
                            textFormat: Text.PlainText
                            font.pixelSize: 14
                            color: Theme.onSurface
                        }
                        AppIconButton {
                            objectName: "createGroupChipRemove" + chip.index
                            anchors.verticalCenter: parent.verticalCenter
                            size: 26
                            iconSize: 16
                            iconName: "x"
                            tooltip: "Убрать"
                            onClicked: group.remove(chip.userId)
                        }
                    }
                }
            }
        }

        AppTextField {
            id: searchField
            objectName: "createGroupSearch"
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.bottomMargin: 8
            hint: "Добавить участников…"
            limit: InputLimits.searchQuery
            iconName: "search"
            onTextChanged: search.textChanged(text)
        }

        AppListView {
            id: results
            objectName: "createGroupResults"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: search.model
            ScrollBar.vertical: AppScrollBar {}
            delegate: ItemDelegate {
                id: row
                objectName: "createGroupResult" + index
                required property int index
                required property double userId
                required property string name
                required property string initials
                required property string avatarUrl
                required property string handle
                readonly property bool picked: group.pickedRevision >= 0 && group.isPicked(userId)
                width: ListView.view.width
                height: 60
                leftPadding: 16
                rightPadding: 16
                hoverEnabled: true
                background: Rectangle { color: row.pressed ? Theme.splash : row.hovered ? Theme.hover : "transparent" }
                onClicked: group.setPicked(search.model, row.index, !row.picked)
                contentItem: RowLayout {
                    spacing: 14
                    Rectangle {
                        objectName: "createGroupCheck" + row.index
                        property bool checked: row.picked
                        Layout.preferredWidth: 20
                        Layout.preferredHeight: 20
                        radius: 4
                        color: row.picked ? Theme.primary : "transparent"
                        border.width: row.picked ? 0 : 2
                        border.color: Theme.onSurfaceVariant
                        AppIcon {
                            anchors.centerIn: parent
                            visible: row.picked
                            name: "check"
                            size: 16
                            color: Theme.onPrimary
                        }
                    }
                    Column {
                        Layout.fillWidth: true
                        spacing: 1
                        Text {
                            width: parent.width
                            textFormat: Text.PlainText
                            text: DisplayText.cut(row.name)
                            elide: Text.ElideRight
                            font.pixelSize: 15
                            color: Theme.onSurface
                        }
                        Text {
                            width: parent.width
                            visible: row.handle.length > 0
                            textFormat: Text.PlainText
                            text: row.handle
                            elide: Text.ElideRight
                            font.pixelSize: 13
                            color: Theme.textSecondary
                        }
                    }
                    AppAvatar {
                        Layout.preferredWidth: 40
                        Layout.preferredHeight: 40
                        radius: 20
                        initials: row.initials
                        avatarId: row.userId
                        avatarUrl: row.avatarUrl
                    }
                }
            }
        }
    }
}
