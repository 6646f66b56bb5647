import QtQuick
import QtQuick.Controls
import Zelvo

// The pinned-messages strip: no space while loading, failed or empty; the
// first pin's preview; a tap opens the sheet of the pins held at that moment.
AbstractButton {
    id: root
    objectName: "pinnedBanner"
    property var conversationId: 0
    // Brings a message into view (the screen's jump).
    property var jumpTo: null
    // The MessageActions that unpins.
    property var actions: null
    readonly property alias banner: banner

    PinnedBannerState {
        id: banner
        conversationId: Number(root.conversationId)
    }

    visible: banner.shown
    implicitHeight: visible ? 48 : 0
    hoverEnabled: true
    padding: 0
    onClicked: showAll(banner.snapshot())

    function showAll(rows) {
        Overlays.showAppSheet(sheet, { properties: { rows: rows } }, (value) => {
            if (!value)
                return
            if (value.unpin !== undefined) {
                if (root.actions) root.actions.unpin(value.unpin)
            } else if (value.jump !== undefined && root.jumpTo) {
                root.jumpTo(value.jump)
            }
        })
    }

    Component { id: sheet; PinnedBannerSheet {} }

    background: Rectangle {
        color: root.pressed ? Qt.darker(Theme.surface, 1.05) : Theme.surface
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 0.5
            color: Theme.outline
        }
    }
    contentItem: Row {
        leftPadding: 16
        rightPadding: 16
        spacing: 12
        AppIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: "pin"
            size: 18
            color: Theme.primary
        }
        Column {
            anchors.verticalCenter: parent.verticalCenter
            width: root.width - 16 - 18 - 12 - 16
            Text {
                objectName: "pinnedTitle"
                textFormat: Text.PlainText
                text: banner.title
                font.pixelSize: 12
                font.weight: Font.DemiBold
                color: Theme.primary
            }
            Text {
                objectName: "pinnedPreview"
                width: parent.width
                textFormat: Text.PlainText
                text: banner.preview
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: 13
                color: Theme.onSurface
            }
        }
    }
}
