import QtQuick
import QtQuick.Controls
import Zelvo

// What to share: screens and windows with their previews. Emits the chosen
// source's id, or cancelled; starts no capture itself.
Item {
    id: dialog
    objectName: "screenSourceDialog"
    signal chosen(string sourceId)
    signal cancelled()

    implicitWidth: 720
    // As tall as its rows (the host caps it and the grid then scrolls); the
    // spinner and the empty text take one row, so one row of sources does
    // not move the card when it arrives.
    implicitHeight: titleRow.anchors.topMargin + titleRow.height + area.anchors.topMargin + areaHeight
                    + area.anchors.bottomMargin + footer.height + footer.anchors.bottomMargin
    readonly property real areaHeight: {
        const rows = picker.status === "grid" ? Math.ceil(picker.sources.length / 2) : 1
        return Math.max(1, rows) * grid.cellHeight
    }

    ScreenSourcePicker { id: picker }
    Component.onCompleted: picker.load()

    function choose(sourceId) {
        dialog.chosen(sourceId)
        if (Overlays.inModalCard(dialog))
            Overlays.close(dialog, sourceId)
    }
    function cancel() {
        dialog.cancelled()
        if (Overlays.inModalCard(dialog))
            Overlays.dismiss(dialog)
    }

    Item {
        id: titleRow
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: 20 }
        height: 40
        Text {
            anchors { left: parent.left; right: refresh.left; verticalCenter: parent.verticalCenter; rightMargin: 8 }
            text: "Что показать"
            textFormat: Text.PlainText
            color: Theme.onSurface
            font.pixelSize: 20
            font.weight: Font.DemiBold
            elide: Text.ElideRight
        }
        AppIconButton {
            id: refresh
            objectName: "sourcesRefresh"
            anchors { right: parent.right; verticalCenter: parent.verticalCenter }
            iconName: "refresh"
            tooltip: "Обновить"
            onClicked: picker.load()
        }
    }

    Item {
        id: area
        // The last row's cell ends in a gap of its own: the margin below is
        // shorter by it, so the rows fill the area without scrolling.
        anchors { left: parent.left; right: parent.right; top: titleRow.bottom; bottom: footer.top; margins: 20; bottomMargin: 20 - grid.gap }

        BusyIndicator {
            objectName: "sourcesSpinner"
            anchors.centerIn: parent
            running: picker.status === "loading"
            visible: running
        }
        Text {
            objectName: "sourcesEmpty"
            anchors.centerIn: parent
            visible: picker.status === "empty"
            text: "Нет доступных источников"
            textFormat: Text.PlainText
            color: Theme.textSecondary
            font.pixelSize: 15
        }
        GridView {
            id: grid
            objectName: "sourcesGrid"
            anchors.fill: parent
            visible: picker.status === "grid"
            clip: true
            model: visible ? picker.sources : []
            readonly property real gap: 12
            // A cell holds a tile and half a gap on each inner side: the tile
            // itself is 1.6 wide to high, 12 px from the next in both directions.
            cellWidth: width / 2
            cellHeight: (cellWidth - gap / 2) / 1.6 + gap
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: AppScrollBar {}

            delegate: Item {
                id: cell
                required property var modelData
                required property int index
                width: grid.cellWidth
                height: grid.cellHeight

                Rectangle {
                    id: tile
                    objectName: "sourceTile_" + cell.index
                    property string sourceId: cell.modelData.id
                    property string name: cell.modelData.name
                    x: cell.index % 2 === 0 ? 0 : grid.gap / 2
                    width: cell.width - grid.gap / 2
                    height: cell.height - grid.gap
                    radius: 12
                    color: tap.containsMouse ? Theme.hover : "transparent"

                    Rectangle {
                        id: preview
                        anchors { left: parent.left; right: parent.right; top: parent.top; bottom: label.top; margins: 6; bottomMargin: 6 }
                        radius: 10
                        color: Theme.surfaceContainerHighest
                        border.color: Theme.divider
                        border.width: 1
                        readonly property bool hasPicture: cell.modelData.hasThumbnail === true

                        Loader {
                            anchors.fill: parent
                            anchors.margins: 1
                            active: preview.hasPicture
                            sourceComponent: SourceThumbnail {
                                objectName: "sourceThumbnail_" + cell.index
                                image: cell.modelData.thumbnail
                                radius: 9
                            }
                        }
                        AppIcon {
                            anchors.centerIn: parent
                            visible: !preview.hasPicture
                            name: cell.modelData.kind === "screen" ? "monitor" : "window"
                            size: 40
                            color: Theme.textSecondary
                        }
                    }
                    Text {
                        id: label
                        objectName: "sourceName_" + cell.index
                        anchors { left: parent.left; right: parent.right; bottom: parent.bottom; margins: 6 }
                        height: 20
                        text: cell.modelData.name
                        textFormat: Text.PlainText
                        color: Theme.onSurface
                        font.pixelSize: 14
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        horizontalAlignment: Text.AlignHCenter
                    }
                    MouseArea {
                        id: tap
                        anchors.fill: parent
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        onClicked: dialog.choose(tile.sourceId)
                    }
                }
            }
        }
    }

    Item {
        id: footer
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom; margins: 16 }
        height: 40
        AbstractButton {
            id: cancelButton
            objectName: "sourcesCancel"
            anchors { right: parent.right; verticalCenter: parent.verticalCenter }
            hoverEnabled: true
            text: "Отмена"
            implicitWidth: cancelLabel.implicitWidth + 32
            implicitHeight: 40
            background: Rectangle {
                radius: 20
                color: Theme.primary
                opacity: cancelButton.pressed ? 0.16 : cancelButton.hovered ? 0.08 : 0
            }
            contentItem: Text {
                id: cancelLabel
                text: cancelButton.text
                color: Theme.primary
                font.pixelSize: 15
                font.weight: Font.DemiBold
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            onClicked: dialog.cancel()
        }
    }
}
