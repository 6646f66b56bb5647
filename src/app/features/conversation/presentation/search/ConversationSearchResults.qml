import QtQuick
import QtQuick.Controls
import Zelvo

// The hits of a finished search in place of the feed; a tap closes the
// search and hands the message id on.
Rectangle {
    id: results
    objectName: "conversationSearchResults"
    property ConversationSearch search
    signal jump(var messageId)

    color: Theme.background

    EmptyState {
        objectName: "searchNothing"
        anchors.centerIn: parent
        visible: results.search && results.search.empty
        iconName: "search-off"
        title: "Ничего не найдено"
        subtitle: "Попробуйте другое слово или тип"
    }

    AppListView {
        id: list
        objectName: "searchHits"
        anchors.fill: parent
        visible: results.search && !results.search.empty
        clip: true
        model: results.search ? results.search.hits : null
        ScrollBar.vertical: AppScrollBar {}
        delegate: ItemDelegate {
            id: row
            required property var model
            required property int index
            width: ListView.view.width
            height: 64
            onClicked: {
                const id = results.search.pick(row.index)
                if (id > 0)
                    results.jump(id)
            }
            background: Rectangle { color: row.hovered ? Theme.hover : "transparent" }
            contentItem: Item {
                AppAvatar {
                    id: avatar
                    x: 8
                    anchors.verticalCenter: parent.verticalCenter
                    width: 36
                    height: 36
                    radius: 18
                    initials: row.model.initials
                    avatarId: row.model.authorId
                    avatarUrl: row.model.avatarUrl
                }
                Text {
                    id: time
                    anchors.right: parent.right
                    anchors.rightMargin: 8
                    y: 10
                    textFormat: Text.PlainText
                    text: row.model.time
                    font.pixelSize: 12
                    color: Theme.onSurfaceVariant
                }
                Column {
                    anchors.left: avatar.right
                    anchors.leftMargin: 12
                    anchors.right: time.left
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    Text {
                        width: parent.width
                        textFormat: Text.PlainText
                        text: DisplayText.cut(row.model.author)
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        font.pixelSize: 14
                        font.weight: 600
                        color: Theme.onSurface
                    }
                    Text {
                        width: parent.width
                        textFormat: Text.PlainText
                        text: DisplayText.cut(row.model.preview)
                        elide: Text.ElideRight
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        font.pixelSize: 13
                        color: Theme.textSecondary
                    }
                }
            }
        }
    }
}
