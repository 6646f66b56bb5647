import QtQuick
import Zelvo

// One row of the topic list: the badge on its gradient, the name (a lock
// when closed), the last post's time, the preview and the unread count. A
// closed topic is drawn faded and stays tappable.
Item {
    id: tile
    objectName: "topicTile"
    property string name
    property string badge: "#"
    property color topColor
    property color bottomColor
    property bool closed: false
    property string timeText
    property bool timePrimary: false
    property string preview
    property string unreadText
    property bool hasMenu: false

    signal tapped()
    // A window position: the tile's centre for a long press, the pointer for a secondary click.
    signal menuRequested(point position)

    implicitHeight: 64 + 4
    opacity: closed ? 0.65 : 1

    Rectangle {
        id: plate
        anchors.left: parent.left
        anchors.right: parent.right
        height: parent.height - 4
        radius: 16
        color: Qt.rgba(tile.bottomColor.r, tile.bottomColor.g, tile.bottomColor.b, mouse.containsMouse ? 0.12 : 0.16)

        Rectangle {
            id: badgeBox
            objectName: "topicTileBadge"
            x: 10
            anchors.verticalCenter: parent.verticalCenter
            width: 48
            height: 48
            radius: 14
            gradient: Gradient {
                GradientStop { position: 0; color: tile.topColor }
                GradientStop { position: 1; color: tile.bottomColor }
            }
            Text {
                objectName: "topicTileBadgeText"
                anchors.centerIn: parent
                textFormat: Text.PlainText
                text: tile.badge
                font.pixelSize: 24
                color: "white"
            }
        }

        Column {
            anchors.left: badgeBox.right
            anchors.leftMargin: 12
            anchors.right: parent.right
            anchors.rightMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2

            Item {
                width: parent.width
                height: nameText.implicitHeight
                Text {
                    id: nameText
                    objectName: "topicTileName"
                    width: Math.min(implicitWidth, parent.width - (lock.visible ? 19 : 0) - (time.visible ? time.implicitWidth + 8 : 0))
                    textFormat: Text.PlainText
                    text: DisplayText.cut(tile.name)
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.pixelSize: 15
                    font.weight: Font.DemiBold
                    color: Theme.onSurface
                }
                AppIcon {
                    id: lock
                    objectName: "topicTileLock"
                    visible: tile.closed
                    name: "lock"
                    size: 14
                    color: Theme.textSecondary
                    anchors.left: nameText.right
                    anchors.leftMargin: 5
                    anchors.verticalCenter: nameText.verticalCenter
                }
                Text {
                    id: time
                    objectName: "topicTileTime"
                    visible: tile.timeText.length > 0
                    anchors.right: parent.right
                    anchors.verticalCenter: nameText.verticalCenter
                    textFormat: Text.PlainText
                    text: tile.timeText
                    font.pixelSize: 12
                    color: tile.timePrimary ? Theme.primary : Theme.textSecondary
                }
            }
            Item {
                width: parent.width
                height: Math.max(previewText.implicitHeight, unread.visible ? unread.height : 0)
                Text {
                    id: previewText
                    objectName: "topicTilePreview"
                    anchors.left: parent.left
                    anchors.right: unread.visible ? unread.left : parent.right
                    anchors.rightMargin: unread.visible ? 6 : 0
                    anchors.verticalCenter: parent.verticalCenter
                    textFormat: Text.PlainText
                    text: DisplayText.cut(tile.preview)
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.pointSize: 13.5 * 0.75
                    color: Theme.textSecondary
                }
                Rectangle {
                    id: unread
                    objectName: "topicTileUnread"
                    visible: tile.unreadText.length > 0
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    height: unreadText.implicitHeight + 2
                    width: Math.max(20, unreadText.implicitWidth + 12)
                    radius: height / 2
                    color: Theme.accent
                    Text {
                        id: unreadText
                        anchors.centerIn: parent
                        textFormat: Text.PlainText
                        text: tile.unreadText
                        font.pixelSize: 12
                        font.weight: Font.DemiBold
                        color: "white"
                    }
                }
            }
        }

        MouseArea {
            id: mouse
            objectName: "topicTileMouse"
            anchors.fill: parent
            hoverEnabled: true
            acceptedButtons: Qt.LeftButton | Qt.RightButton
            cursorShape: Qt.PointingHandCursor
            onPressed: (event) => {
                if (event.button === Qt.RightButton && tile.hasMenu)
                    tile.menuRequested(mouse.mapToItem(null, event.x, event.y))
            }
            onClicked: (event) => { if (event.button === Qt.LeftButton) tile.tapped() }
            onPressAndHold: (event) => {
                if (event.button !== Qt.LeftButton || !tile.hasMenu)
                    return
                const centre = tile.width > 0 ? plate.mapToItem(null, plate.width / 2, plate.height / 2) : Qt.point(0, 0)
                tile.menuRequested(centre)
            }
        }
    }
}
