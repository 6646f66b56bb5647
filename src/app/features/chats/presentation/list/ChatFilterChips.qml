import QtQuick
import QtQuick.Controls
import Zelvo

// The strip of filter chips above the chat list: one horizontally scrolling
// row of pills. Which chips show, their badges and what a tap does come from
// ChatFilterChipsModel; a long press on a folder chip edits that folder.
Rectangle {
    id: strip
    objectName: "filterChips"

    readonly property alias model: chipsModel

    color: Theme.surface
    visible: chipsModel.stripVisible
    implicitHeight: chipsModel.stripVisible ? 36 : 0

    ChatFilterChipsModel {
        id: chipsModel
        chats: Chats
    }

    function openEditor(folderId) {
        Overlays.showAppSheet(folderEditor, {
            isScrollControlled: true,
            properties: { folderId: folderId }
        })
    }

    Component {
        id: folderEditor
        FolderEditor {}
    }

    AppListView {
        id: row
        objectName: "filterChipsRow"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        height: 24
        orientation: ListView.Horizontal
        leftMargin: 12
        rightMargin: 12
        spacing: 6
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: chipsModel

        // The wheel and the touchpad scroll the row sideways.
        WheelHandler {
            objectName: "filterChipsWheel"
            target: null
            acceptedDevices: PointerDevice.Mouse | PointerDevice.TouchPad
            onWheel: (event) => {
                row.contentX = chipsModel.wheelTarget(
                    row.contentX, row.originX - row.leftMargin,
                    row.originX + row.contentWidth + row.rightMargin - row.width,
                    event.pixelDelta.x, event.pixelDelta.y, event.angleDelta.x, event.angleDelta.y)
                event.accepted = true
            }
        }

        delegate: AbstractButton {
            id: chip
            required property int index
            required property string key
            required property string label
            required property string iconName
            required property string badgeText
            required property bool selected
            required property double folderId
            required property bool isCreate

            objectName: "filterChip_" + key
            height: 24
            implicitWidth: content.implicitWidth + 20
            hoverEnabled: true
            padding: 0
            focusPolicy: Qt.NoFocus

            onClicked: {
                if (chipsModel.tap(index) === "create")
                    strip.openEditor(0)
            }
            onPressAndHold: {
                if (folderId > 0)
                    strip.openEditor(folderId)
            }

            background: Rectangle {
                radius: height / 2
                color: chip.selected ? Theme.primary : (chip.hovered ? Theme.hover : "transparent")
                border.width: chip.selected ? 0 : 1
                border.color: Theme.divider
                Behavior on color { ColorAnimation { duration: 180; easing.type: Easing.OutCubic } }
                Behavior on border.width { NumberAnimation { duration: 180; easing.type: Easing.OutCubic } }
            }

            contentItem: Item {
                implicitWidth: content.implicitWidth
                Row {
                    id: content
                    anchors.centerIn: parent
                    spacing: 0
                    AppIcon {
                        visible: chip.iconName.length > 0
                        anchors.verticalCenter: parent.verticalCenter
                        name: chip.iconName
                        size: 12
                        color: chip.selected ? "white" : Theme.textSecondary
                    }
                    Item { visible: chip.iconName.length > 0; width: 4; height: 1 }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: chip.label
                        textFormat: Text.PlainText
                        font.pointSize: 10.5 * 0.75  // 10.5 px
                        font.weight: Font.Medium
                        color: chip.selected ? "white" : Theme.textSecondary
                    }
                    Item { visible: chip.badgeText.length > 0; width: 4; height: 1 }
                    Rectangle {
                        objectName: "filterChipBadge"
                        visible: chip.badgeText.length > 0
                        anchors.verticalCenter: parent.verticalCenter
                        height: 14
                        width: Math.max(14, badgeLabel.implicitWidth + 8)
                        radius: 7
                        color: chip.selected ? Qt.rgba(1, 1, 1, 0.24) : Theme.accent
                        Text {
                            id: badgeLabel
                            anchors.centerIn: parent
                            text: chip.badgeText
                            textFormat: Text.PlainText
                            font.pixelSize: 10
                            font.weight: Font.DemiBold
                            color: "white"
                        }
                    }
                }
            }
        }
    }
}
