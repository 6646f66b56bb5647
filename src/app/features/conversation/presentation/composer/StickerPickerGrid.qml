import QtQuick
import QtQuick.Controls
import Zelvo

// The stickers of one pack: square cells of at most 96 px, 8 px apart,
// each sticker drawn at 88 px inside.
Item {
    id: page
    objectName: "stickerPickerGrid"
    property var stickers: []
    property bool active: true
    signal stickerTapped(double stickerId)

    readonly property real gap: 8
    readonly property int columns: Math.max(1, Math.ceil((width - gap) / (96 + gap)))
    readonly property real cell: Math.min(96, (width - gap * (columns + 1)) / columns)

    GridView {
        id: grid
        anchors.fill: parent
        anchors.leftMargin: page.gap
        anchors.topMargin: page.gap
        clip: true
        cellWidth: page.cell + page.gap
        cellHeight: page.cell + page.gap
        model: page.active ? page.stickers : []
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: AppScrollBar {}
        delegate: AbstractButton {
            id: cellButton
            required property var modelData
            objectName: "stickerCell_" + modelData.id
            width: page.cell
            height: page.cell
            hoverEnabled: true
            onClicked: page.stickerTapped(modelData.id)
            background: Rectangle {
                radius: 10
                color: cellButton.pressed ? Theme.splash : cellButton.hovered ? Theme.hover : "transparent"
            }
            contentItem: Item {
                StickerImage {
                    anchors.centerIn: parent
                    url: cellButton.modelData.url
                    mime: cellButton.modelData.mime
                    size: Math.min(88, page.cell)
                    fit: "contain"
                }
            }
        }
    }
}
