import QtQuick
import Zelvo

// One row of a conversation list. Draws what ChatListModel computed for the
// conversation and reports gestures; it holds no state of its own.
Item {
    id: tile

    property double conversationId: 0
    property string title
    property string initials
    property string avatarUrl
    property string typeIcon
    property bool online: false
    property bool activeCall: false
    property bool muted: false
    // "call", "draft", "empty" or "message".
    property string preview: "empty"
    property string previewText
    property string timeLabel
    property bool unread: false
    property string badgeText
    property bool showBadge: false
    property bool showPin: false
    property bool selected: false
    property bool divider: false
    // Whether long press and secondary click report anything.
    property bool longPressEnabled: false
    property bool secondaryClickEnabled: false

    signal tapped()
    signal longPressed()
    // The pointer's position in window coordinates when the button went down.
    signal secondaryClicked(point windowPosition)

    implicitWidth: 320
    implicitHeight: 72

    readonly property color _secondary: Theme.textSecondary
    readonly property color _callGreen: "#10B981"

    // Selection fades in and out.
    Rectangle {
        anchors.fill: parent
        color: tile.selected ? Theme.selectedTile
                             : Qt.rgba(Theme.selectedTile.r, Theme.selectedTile.g, Theme.selectedTile.b, 0)
        Behavior on color {
            ColorAnimation { duration: 220; easing.type: Easing.Bezier; easing.bezierCurve: [0, 0, 0.58, 1, 1, 1] }
        }
    }
    // Hover (never on the selected row) and the press ink.
    Rectangle {
        anchors.fill: parent
        color: Theme.hover
        opacity: mouse.containsMouse && !tile.selected ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 200 } }
    }
    Rectangle {
        anchors.fill: parent
        color: Theme.splash
        opacity: leftTap.pressed || mouse.pressed ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 200 } }
    }

    Item {
        id: avatarBox
        x: 12
        anchors.verticalCenter: parent.verticalCenter
        width: 48
        height: 48

        AppAvatar {
            objectName: "tileAvatar"
            anchors.fill: parent
            initials: tile.initials
            avatarId: tile.conversationId
            avatarUrl: tile.avatarUrl
            radius: 24
        }
        Rectangle {
            objectName: "tileOnlineDot"
            visible: tile.online
            width: 12
            height: 12
            radius: 6
            x: parent.width - width
            y: parent.height - height
            color: "#34D399"
            border.width: 2
            border.color: Theme.surface
        }
    }

    // Right column: time, then badge, pin mark or an empty box.
    Column {
        id: side
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 5

        Text {
            objectName: "tileTime"
            anchors.right: parent.right
            visible: tile.timeLabel.length > 0
            text: tile.timeLabel
            textFormat: Text.PlainText
            font.pixelSize: 12
            color: tile.unread ? Theme.primary : tile._secondary
        }
        Item {
            anchors.right: parent.right
            width: tile.showBadge ? badge.width : (tile.showPin ? 15 : 1)
            height: tile.showBadge ? 20 : 18

            Rectangle {
                id: badge
                objectName: "tileBadge"
                visible: tile.showBadge
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                height: 20
                width: Math.max(20, badgeLabel.implicitWidth + 12)
                radius: 10
                color: tile.muted ? Qt.rgba(tile._secondary.r, tile._secondary.g, tile._secondary.b, tile._secondary.a * 0.4)
                                  : Theme.accent
                transformOrigin: Item.Center

                Text {
                    id: badgeLabel
                    objectName: "tileBadgeText"
                    anchors.centerIn: parent
                    text: tile.badgeText
                    textFormat: Text.PlainText
                    color: "white"
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                }

                // Pops in whenever the count changes, only while it can be seen.
                NumberAnimation {
                    id: popIn
                    target: badge
                    property: "scale"
                    from: 0.7
                    to: 1
                    duration: 240
                    easing.type: Easing.Bezier
                    easing.bezierCurve: [0.175, 0.885, 0.32, 1.275, 1, 1]
                }
                function pop() {
                    popIn.stop()
                    if (tile.showBadge && tile.visible && tile.Window.window && tile.Window.window.visible)
                        popIn.start()
                    else
                        badge.scale = 1
                }
                Connections {
                    target: tile
                    function onBadgeTextChanged() { badge.pop() }
                }
                Component.onCompleted: pop()
            }
            AppIcon {
                id: pin
                objectName: "tilePin"
                visible: tile.showPin
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                name: "pin"
                size: 15
                color: tile._secondary
            }
        }
    }

    // Middle column: title line and preview line.
    Column {
        id: middle
        anchors.left: avatarBox.right
        anchors.leftMargin: 12
        anchors.right: side.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        spacing: 4

        Item {
            id: titleLine
            width: parent.width
            height: Math.max(titleText.implicitHeight, 18)

            readonly property real marksWidth: (callIcon.visible ? 18 : 0) + (muteIcon.visible ? 19 : 0)
            readonly property real leadWidth: typeIconItem.visible ? 20 : 0

            AppIcon {
                id: typeIconItem
                objectName: "tileTypeIcon"
                visible: tile.typeIcon.length > 0
                anchors.verticalCenter: parent.verticalCenter
                name: tile.typeIcon
                size: 15
                color: tile._secondary
            }
            Text {
                id: titleText
                objectName: "tileTitle"
                x: titleLine.leadWidth
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, titleLine.width - titleLine.leadWidth - titleLine.marksWidth)
                // Cut before layout: a name of any length costs what a short one does.
                text: DisplayText.cut(tile.title)
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: 15
                font.weight: Font.DemiBold
                color: Theme.onSurface
            }
            Row {
                x: titleText.x + titleText.width
                anchors.verticalCenter: parent.verticalCenter
                leftPadding: 5
                spacing: 5
                AppIcon {
                    id: callIcon
                    objectName: "tileCallIcon"
                    visible: tile.activeCall
                    anchors.verticalCenter: parent.verticalCenter
                    name: "phone"
                    size: 13
                    color: tile._callGreen
                }
                AppIcon {
                    id: muteIcon
                    objectName: "tileMuteIcon"
                    visible: tile.muted
                    anchors.verticalCenter: parent.verticalCenter
                    name: "bell-off"
                    size: 14
                    color: tile._secondary
                }
            }
        }

        Item {
            id: previewLine
            width: parent.width
            height: 18

            // An active call: the green dot and the call text.
            Row {
                visible: tile.preview === "call"
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width
                spacing: 6
                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 8
                    height: 8
                    radius: 4
                    color: tile._callGreen
                }
                Text {
                    objectName: "tileCallText"
                    width: parent.width - 14
                    text: tile.preview === "call" ? DisplayText.cut(tile.previewText) : ""
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.pointSize: 13.5 * 0.75
                    font.weight: Font.DemiBold
                    color: "#059669"
                }
            }
            Text {
                id: draftPrefix
                visible: tile.preview === "draft"
                anchors.verticalCenter: parent.verticalCenter
                text: "Черновик: "
                textFormat: Text.PlainText
                font.pointSize: 13.5 * 0.75
                color: Theme.error
            }
            Text {
                objectName: "tilePreview"
                visible: tile.preview !== "call"
                anchors.verticalCenter: parent.verticalCenter
                x: tile.preview === "draft" ? draftPrefix.implicitWidth : 0
                width: parent.width - x
                text: DisplayText.cut(tile.previewText)
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                wrapMode: Text.NoWrap
                font.pointSize: 13.5 * 0.75
                color: tile._secondary
            }
        }
    }

    Rectangle {
        visible: tile.divider
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: Theme.dividerThickness
        color: Qt.rgba(Theme.divider.r, Theme.divider.g, Theme.divider.b, Theme.divider.a * 0.65)
    }

    MouseArea {
        id: mouse
        objectName: "tileMouse"
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.RightButton
        cursorShape: Qt.PointingHandCursor
        onPressed: (event) => {
            if (tile.secondaryClickEnabled)
                tile.secondaryClicked(mouse.mapToItem(null, event.x, event.y))
        }
    }
    HoldTapHandler {
        id: leftTap
        holdEnabled: tile.longPressEnabled
        onClicked: tile.tapped()
        onHeld: tile.longPressed()
    }
}
