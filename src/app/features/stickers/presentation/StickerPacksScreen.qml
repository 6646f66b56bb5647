import QtQuick
import QtQuick.Controls
import Zelvo

// The catalogue of public sticker packs: add or remove each. Shown in an
// app modal (from the picker and the settings).
Item {
    id: screen
    objectName: "stickerPacksScreen"
    readonly property alias model: packsModel

    implicitWidth: 480
    implicitHeight: 560

    StickerPacksScreenModel {
        id: packsModel
        onToggleFailed: (message) => Overlays.showSnackBar(DisplayText.cut(message))
    }
    Component.onCompleted: packsModel.start()

    AppBar {
        id: bar
        width: parent.width
        title: "Наборы стикеров"
        scrolledUnder: !list.atYBeginning
    }

    Item {
        id: body
        anchors.top: bar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom

        BusyIndicator {
            objectName: "stickerPacksSpinner"
            anchors.centerIn: parent
            visible: packsModel.loading
            running: visible
        }
        EmptyState {
            objectName: "stickerPacksEmpty"
            anchors.fill: parent
            visible: !packsModel.loading && packsModel.count === 0
            iconName: "smile"
            title: "Наборов пока нет"
            subtitle: "Публичные наборы появятся здесь"
        }
        AppListView {
            id: list
            objectName: "stickerPacksList"
            anchors.fill: parent
            visible: !packsModel.loading && packsModel.count > 0
            model: packsModel
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: AppScrollBar {}
            delegate: Item {
                id: packRow
                required property string slug
                required property string name
                required property string coverUrl
                required property string coverMime
                required property string countText
                required property string actionText
                required property int index
                objectName: "stickerPackRow_" + index
                width: list.width
                height: 64

                Item {
                    id: lead
                    x: 16
                    width: 40
                    height: 40
                    anchors.verticalCenter: parent.verticalCenter
                    StickerImage {
                        anchors.centerIn: parent
                        visible: packRow.coverUrl.length > 0
                        url: packRow.coverUrl
                        mime: packRow.coverMime
                        size: 40
                        fit: "contain"
                    }
                    AppIcon {
                        anchors.centerIn: parent
                        visible: packRow.coverUrl.length === 0
                        name: "smile"
                        size: 24
                        color: Theme.iconColor
                    }
                }
                Column {
                    anchors.left: lead.right
                    anchors.leftMargin: 16
                    anchors.right: action.left
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 2
                    Text {
                        width: parent.width
                        textFormat: Text.PlainText
                        text: packRow.name
                        elide: Text.ElideRight
                        font.pixelSize: 15
                        color: Theme.onSurface
                    }
                    Text {
                        width: parent.width
                        textFormat: Text.PlainText
                        text: packRow.countText
                        elide: Text.ElideRight
                        font.pixelSize: 13
                        color: Theme.textSecondary
                    }
                }
                AbstractButton {
                    id: action
                    objectName: "stickerPackAction_" + packRow.index
                    anchors.right: parent.right
                    anchors.rightMargin: 12
                    anchors.verticalCenter: parent.verticalCenter
                    hoverEnabled: true
                    implicitHeight: 36
                    implicitWidth: actionLabel.implicitWidth + 24
                    text: packRow.actionText
                    onClicked: packsModel.toggle(packRow.slug)
                    background: Rectangle { radius: 8; color: action.hovered ? Theme.hover : "transparent" }
                    contentItem: Text {
                        id: actionLabel
                        textFormat: Text.PlainText
                        text: action.text
                        color: Theme.primary
                        font.pixelSize: 14
                        font.weight: Font.DemiBold
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                    }
                }
            }
        }
    }
}
