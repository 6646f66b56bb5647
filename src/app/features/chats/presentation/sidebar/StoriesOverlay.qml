import QtQuick
import QtQuick.Controls
import Zelvo

// Over the whole sidebar header: every author with stories in one
// scrolling strip (the user's own first, with "+" to add a story) and a
// button that closes it. The viewer and the editor open in portrait modals
// above it; it stays open behind them.
Rectangle {
    id: overlay
    objectName: "storiesOverlay"
    signal closeRequested()
    color: Theme.surface

    StoriesStripState { id: strip }

    function openViewer(index) {
        Overlays.showPortraitModal("StoryViewerScreen",
                                   { properties: { groups: strip.groups, initialIndex: index } })
    }
    function openEditor() {
        Overlays.showPortraitModal("CreateStoryScreen")
    }

    AppListView {
        id: list
        objectName: "storiesOverlayList"
        anchors.left: parent.left
        anchors.leftMargin: 12
        anchors.right: closeButton.left
        anchors.rightMargin: 2
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        orientation: ListView.Horizontal
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: strip.overlay
        delegate: Item {
            id: item
            required property int index
            required property string kind
            required property bool active
            required property bool own
            required property string initials
            required property double avatarId
            required property string avatarUrl
            required property string name
            required property int groupIndex
            objectName: "storiesOverlayItem" + index
            width: ring.width + 6 + (item.kind === "own" ? 2 : 0)
            height: list.height

            StoryRing {
                id: ring
                anchors.verticalCenter: parent.verticalCenter
                active: item.active
                own: item.own
                avatarRadius: 20
                initials: item.initials
                avatarId: item.avatarId
                avatarUrl: item.avatarUrl

                // The author's name is someone else's text: plain, never markup.
                ToolTip {
                    id: nameTip
                    objectName: "storiesOverlayTip" + item.index
                    visible: avatarMouse.containsMouse && item.kind !== "own" && item.name.length > 0
                    delay: 500
                    contentItem: Text {
                        textFormat: Text.PlainText
                        text: item.name
                        color: nameTip.palette.toolTipText
                        font: nameTip.font
                    }
                }

                MouseArea {
                    id: avatarMouse
                    objectName: "storiesOverlayAvatar" + item.index
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: {
                        if (item.kind === "own") {
                            const action = strip.ownAction()
                            if (action.screen === "viewer") overlay.openViewer(action.index)
                            else overlay.openEditor()
                        } else {
                            overlay.openViewer(item.groupIndex)
                        }
                    }
                }

                Rectangle {
                    objectName: "storiesAddButton"
                    visible: item.kind === "own"
                    width: 24
                    height: 24
                    radius: 12
                    x: parent.width - width + 2
                    y: parent.height - height + 2
                    color: Theme.primary
                    border.width: 2
                    border.color: Theme.surface
                    AppIcon {
                        anchors.centerIn: parent
                        name: "plus"
                        size: 16
                        color: "#FFFFFF"
                    }
                    MouseArea {
                        objectName: "storiesAddArea"
                        anchors.fill: parent
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        ToolTip.text: "Добавить историю"
                        ToolTip.visible: containsMouse
                        ToolTip.delay: 500
                        onClicked: overlay.openEditor()
                    }
                }
            }
        }
    }

    AppIconButton {
        id: closeButton
        objectName: "storiesCloseButton"
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        iconName: "x"
        tooltip: "Закрыть истории"
        size: 32
        iconSize: 24
        onClicked: overlay.closeRequested()
    }
}
