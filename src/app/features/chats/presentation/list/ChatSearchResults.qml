import QtQuick
import QtQuick.Controls
import Zelvo

// The sidebar search's results: the section "Чаты" with conversation tiles
// (never highlighted, no menus, a tap opens without marking read), then the
// section "Люди" (a tap opens the private chat).
Item {
    id: results
    required property ChatListPane logic
    readonly property var query: Search.results

    component Section: Text {
        leftPadding: 16
        topPadding: 14
        bottomPadding: 6
        textFormat: Text.PlainText
        font.pixelSize: 11
        font.weight: Font.DemiBold
        font.letterSpacing: 0.6
        font.capitalization: Font.AllUppercase
        color: Theme.textSecondary
    }

    Item {
        anchors.fill: parent
        visible: results.logic.searchView === "loading"
        AuthProgressRing { anchors.centerIn: parent; size: 32; stroke: 3 }
    }
    EmptyState {
        objectName: "searchUnavailable"
        anchors.centerIn: parent
        width: parent.width - 32
        visible: results.logic.searchView === "error"
        iconName: "cloud-off"
        title: "Поиск недоступен"
        subtitle: results.query ? results.query.errorText : ""
    }
    EmptyState {
        objectName: "searchNothingFound"
        anchors.centerIn: parent
        width: parent.width - 32
        visible: results.logic.searchView === "empty"
        iconName: "search-off"
        title: "Ничего не найдено"
        subtitle: "Попробуйте другое имя, @username или слово из сообщения"
    }

    Flickable {
        id: flick
        anchors.fill: parent
        visible: results.logic.searchView === "results"
        contentHeight: column.implicitHeight
        clip: true
        boundsBehavior: Flickable.DragOverBounds
        flickableDirection: Flickable.VerticalFlick
        ScrollBar.vertical: AppScrollBar {}

        Column {
            id: column
            width: flick.width

            Section {
                visible: results.logic.searchModel.count > 0
                text: "Чаты"
            }
            Repeater {
                model: results.logic.searchModel
                delegate: ConversationTile {
                    required conversationId
                    required title
                    required initials
                    required avatarUrl
                    required typeIcon
                    required online
                    required activeCall
                    required muted
                    required preview
                    required previewText
                    required timeLabel
                    required unread
                    required badgeText
                    required showBadge
                    required showPin
                    objectName: "searchChat_" + conversationId
                    width: column.width
                    onTapped: results.logic.openSearchRow(conversationId)
                }
            }

            Section {
                visible: results.query && results.query.model && results.query.model.userCount > 0
                text: "Люди"
            }
            Repeater {
                model: results.query ? results.query.model : null
                delegate: Item {
                    id: person
                    required property string kind
                    required property double itemId
                    required property string title
                    required property string subtitle
                    required property string initials
                    required property string avatarUrl
                    objectName: "searchPerson_" + itemId
                    visible: kind === "user"
                    width: column.width
                    height: visible ? 60 : 0

                    Rectangle {
                        anchors.fill: parent
                        color: Theme.hover
                        visible: personMouse.containsMouse
                    }
                    AppAvatar {
                        x: 16
                        anchors.verticalCenter: parent.verticalCenter
                        width: 44
                        height: 44
                        radius: 22
                        initials: person.initials
                        avatarId: person.itemId
                        avatarUrl: person.avatarUrl
                    }
                    Column {
                        x: 16 + 44 + 14
                        width: parent.width - x - 16
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 2
                        Text {
                            width: parent.width
                            text: person.title
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            font.pixelSize: 15
                            color: Theme.onSurface
                        }
                        Text {
                            width: parent.width
                            visible: person.subtitle.length > 0
                            text: person.subtitle
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            font.pixelSize: 13
                            color: Theme.textSecondary
                        }
                    }
                    MouseArea {
                        id: personMouse
                        anchors.fill: parent
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        onClicked: results.logic.openUser(person.itemId)
                    }
                }
            }
        }
    }
}
