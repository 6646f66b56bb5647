import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zelvo

// A forum without a selected topic: the bar (the conversation, its topic
// count, "Тема" for owners and admins, the handed-in actions) over the topic
// list, which refetches when someone posts and can always be pulled down.
Rectangle {
    id: screen
    objectName: "topicListScreen"
    property var conversationId: 0
    // Controls for the bar's right side, after "Тема".
    property alias actions: extraActions.data

    color: Theme.background

    TopicListState {
        id: listState
        conversationId: Number(screen.conversationId)
    }
    readonly property alias listState: listState

    function openMenu(topicId, position) {
        const items = listState.menuItems(topicId)
        if (items.length === 0)
            return
        Overlays.showAppPopover(Qt.rect(position.x, position.y, 1, 1), items, 220, { side: "below" },
                                (value) => screen.menuChosen(topicId, value))
    }

    function menuChosen(topicId, value) {
        const next = listState.choose(topicId, value)
        if (next === "edit")
            openDialog(topicId)
        else if (next === "confirm")
            Overlays.showDialog(confirm, { maxWidth: 400, properties: { title: listState.deleteTitle(topicId) } },
                                  (yes) => { if (yes === true) listState.deleteTopic(topicId) })
    }

    function openDialog(topicId) {
        const fields = listState.dialogFields(topicId)
        Overlays.showDialog(dialog, { maxWidth: 420, properties: {
                                  listState: state, topicId: topicId, isNew: fields.isNew,
                                  initialName: fields.name, initialEmoji: fields.emoji, color: fields.color } },
                              (saved) => {})
    }

    function openInfo() {
        Overlays.showAppModal(info, { maxWidth: 520, properties: { conversationId: screen.conversationId } })
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Rectangle {
            objectName: "topicListBar"
            Layout.fillWidth: true
            Layout.preferredHeight: Theme.titleBarHeight
            color: Theme.surface

            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 16
                anchors.rightMargin: 6
                spacing: 8

                Item {
                    id: titleArea
                    objectName: "topicListTitle"
                    Layout.fillWidth: true
                    Layout.fillHeight: true

                    Text {
                        objectName: "topicListEllipsis"
                        visible: !listState.hasConversation
                        anchors.verticalCenter: parent.verticalCenter
                        textFormat: Text.PlainText
                        text: "…"
                        font.pixelSize: 16
                        color: Theme.onSurface
                    }
                    Row {
                        visible: listState.hasConversation
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width
                        spacing: 10
                        AppAvatar {
                            width: 36
                            height: 36
                            radius: 18
                            initials: listState.initials
                            avatarId: Number(screen.conversationId)
                            avatarUrl: listState.avatarUrl
                        }
                        Column {
                            width: parent.width - 46
                            anchors.verticalCenter: parent.verticalCenter
                            Text {
                                objectName: "topicListName"
                                width: parent.width
                                textFormat: Text.PlainText
                                text: DisplayText.cut(listState.name)
                                elide: Text.ElideRight
                                maximumLineCount: 1
                                font.pixelSize: 16
                                font.weight: Font.DemiBold
                                color: Theme.onSurface
                            }
                            Text {
                                objectName: "topicListSubtitle"
                                textFormat: Text.PlainText
                                text: listState.subtitle
                                font.pixelSize: 12
                                color: Theme.textSecondary
                            }
                        }
                    }
                    MouseArea {
                        anchors.fill: parent
                        enabled: listState.hasConversation
                        cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
                        onClicked: screen.openInfo()
                    }
                }

                AbstractButton {
                    id: newTopic
                    objectName: "topicListNewTopic"
                    visible: listState.isAdmin
                    hoverEnabled: true
                    implicitHeight: 36
                    implicitWidth: newTopicRow.implicitWidth + 20
                    onClicked: screen.openDialog(-1)
                    background: Rectangle { radius: 10; color: newTopic.hovered ? Theme.hover : "transparent" }
                    contentItem: Item {
                        Row {
                            id: newTopicRow
                            anchors.centerIn: parent
                            spacing: 6
                            AppIcon { name: "plus"; size: 16; color: Theme.primary; anchors.verticalCenter: parent.verticalCenter }
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                textFormat: Text.PlainText
                                text: "Тема"
                                font.pixelSize: 14
                                font.weight: Font.DemiBold
                                color: Theme.primary
                            }
                        }
                    }
                }
                Row {
                    id: extraActions
                    objectName: "topicListActions"
                    Layout.alignment: Qt.AlignVCenter
                }
            }
            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: Theme.dividerThickness
                color: Theme.divider
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            BusyIndicator {
                objectName: "topicListLoading"
                anchors.centerIn: parent
                visible: listState.showSpinner
                running: visible
            }

            AppListView {
                id: list
                objectName: "topicList"
                anchors.fill: parent
                anchors.margins: 8
                visible: !listState.showSpinner
                clip: true
                model: listState.model
                boundsBehavior: Flickable.DragOverBounds
                ScrollBar.vertical: AppScrollBar {}
                header: Item {
                    width: list.width
                    height: listState.refreshing ? 40 : 0
                    BusyIndicator {
                        objectName: "topicListRefreshing"
                        anchors.centerIn: parent
                        visible: listState.refreshing
                        running: visible
                        height: 32
                    }
                }
                delegate: TopicTile {
                    required property var model
                    width: ListView.view.width
                    name: model.name
                    badge: model.badge
                    topColor: model.topColor
                    bottomColor: model.bottomColor
                    closed: model.closed
                    timeText: model.timeText
                    timePrimary: model.timePrimary
                    preview: model.preview
                    unreadText: model.unreadText
                    hasMenu: model.hasMenu
                    onTapped: listState.select(model.topicId)
                    onMenuRequested: (position) => screen.openMenu(model.topicId, position)
                }
            }
            ChatPullToRefresh {
                flickable: list
                onRefresh: listState.refresh()
            }
        }
    }

    Component { id: confirm; TopicMenuConfirm {} }
    Component { id: dialog; CreateTopicDialog {} }
    Component { id: info; ConversationInfoScreen {} }
}
