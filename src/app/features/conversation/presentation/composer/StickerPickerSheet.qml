import QtQuick
import QtQuick.Controls
import Zelvo

// The sticker sheet, 55 % of the window high: the installed packs as tabs
// with a grid each. A tap closes the sheet and sends the sticker; a failure
// is reported on the snack bar after the sheet has gone. "Наборы стикеров"
// opens the catalogue.
Item {
    id: sheet
    objectName: "stickerPickerSheet"
    property var conversationId
    readonly property var feed: StickerPicker.packs()
    readonly property string status: feed ? feed.status : "error"

    implicitWidth: 480
    implicitHeight: (Window.window ? Window.window.height : 700) * 0.55

    Component.onCompleted: if (feed) feed.watch()

    function sendSticker(stickerId) {
        var id = sheet.conversationId
        Overlays.close(sheet)
        StickerPicker.send(id, stickerId)
    }
    function openCatalogue() {
        Overlays.close(sheet)
        Overlays.showAppModal("StickerPacksScreen")
    }

    BusyIndicator {
        objectName: "stickerPickerSpinner"
        anchors.centerIn: parent
        running: visible
        visible: sheet.status === "loading"
    }
    Text {
        objectName: "stickerPickerError"
        anchors.centerIn: parent
        visible: sheet.status === "error"
        textFormat: Text.PlainText
        text: "Не удалось загрузить стикеры"
        color: Theme.onSurfaceVariant
        font.pixelSize: 14
    }

    Item {
        id: loaded
        anchors.fill: parent
        visible: sheet.status === "data"

        Text {
            objectName: "stickerPickerEmpty"
            anchors.centerIn: body
            visible: sheet.feed && sheet.feed.packs.count === 0
            textFormat: Text.PlainText
            text: "Наборов стикеров пока нет"
            color: Theme.onSurfaceVariant
            font.pixelSize: 14
        }

        Item {
            id: body
            anchors.top: parent.top
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: catalogueButton.top
            visible: sheet.feed && sheet.feed.packs.count > 0

            TabBar {
                id: tabs
                objectName: "stickerPackTabs"
                width: parent.width
                // The kit's inner padding: the first tab clear of the card's edge.
                leftPadding: 12
                rightPadding: 12
                background: Item {}
                Repeater {
                    model: sheet.feed ? sheet.feed.packs : null
                    TabButton {
                        required property string name
                        required property int index
                        objectName: "stickerPackTab_" + index
                        width: Math.max(80, implicitWidth)
                        leftPadding: 12
                        rightPadding: 12
                        text: name
                        background: Rectangle {
                            anchors.bottom: parent.bottom
                            width: parent.width
                            height: 2
                            color: Theme.primary
                            visible: tabs.currentIndex === parent.index
                        }
                        contentItem: Text {
                            textFormat: Text.PlainText
                            text: parent.text
                            font.pixelSize: 14
                            font.weight: tabs.currentIndex === parent.index ? Font.DemiBold : Font.Normal
                            color: tabs.currentIndex === parent.index ? Theme.primary : Theme.onSurfaceVariant
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                            elide: Text.ElideRight
                        }
                    }
                }
            }
            Rectangle {
                anchors.top: tabs.bottom
                width: parent.width
                height: 1
                color: Theme.divider
            }
            StackLayoutPages {
                anchors.top: tabs.bottom
                anchors.topMargin: 1
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                packs: sheet.feed ? sheet.feed.packs : null
                currentIndex: tabs.currentIndex
                onStickerTapped: (stickerId) => sheet.sendSticker(stickerId)
            }
        }

        AbstractButton {
            id: catalogueButton
            objectName: "stickerCatalogueButton"
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 6
            hoverEnabled: true
            implicitHeight: 40
            implicitWidth: catalogueRow.implicitWidth + 24
            onClicked: sheet.openCatalogue()
            background: Rectangle { radius: 8; color: catalogueButton.hovered ? Theme.hover : "transparent" }
            contentItem: Item {
                Row {
                    id: catalogueRow
                    anchors.centerIn: parent
                    spacing: 6
                    AppIcon { name: "plus-circle"; size: 18; color: Theme.primary; anchors.verticalCenter: parent.verticalCenter }
                    Text {
                        textFormat: Text.PlainText
                        text: "Наборы стикеров"
                        color: Theme.primary
                        font.pixelSize: 14
                        font.weight: Font.DemiBold
                        anchors.verticalCenter: parent.verticalCenter
                    }
                }
            }
        }
    }

    // One page per pack; only the current one is built.
    component StackLayoutPages: Item {
        id: pages
        property var packs
        property int currentIndex: 0
        signal stickerTapped(double stickerId)
        Repeater {
            model: pages.packs
            StickerPickerGrid {
                required property var model
                required property int index
                objectName: "stickerPickerGrid_" + index
                anchors.fill: parent
                visible: index === pages.currentIndex
                active: visible
                stickers: model.stickers
                onStickerTapped: (stickerId) => pages.stickerTapped(stickerId)
            }
        }
    }
}
