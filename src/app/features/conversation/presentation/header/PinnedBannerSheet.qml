import QtQuick
import QtQuick.Controls
import Zelvo

// Every pinned message as the banner held them when it was tapped: a row
// closes with {jump: id}, its "x" with {unpin: id}.
Column {
    id: sheet
    objectName: "pinnedSheet"
    property var rows: []
    topPadding: 4
    bottomPadding: 8

    Repeater {
        model: sheet.rows
        AbstractButton {
            id: row
            required property var modelData
            required property int index
            objectName: "pinnedRow_" + index
            width: sheet.width
            implicitHeight: Math.max(56, texts.implicitHeight + 16)
            hoverEnabled: true
            padding: 0
            onClicked: Overlays.close(this, { jump: modelData.id })
            background: Rectangle {
                color: row.pressed ? Theme.splash : row.hovered ? Theme.hover : "transparent"
            }
            contentItem: Item {
                AppIcon {
                    id: icon
                    x: 16
                    anchors.verticalCenter: parent.verticalCenter
                    name: "pin"
                    size: 20
                    color: Theme.iconColor
                }
                Column {
                    id: texts
                    anchors.left: icon.right
                    anchors.leftMargin: 16
                    anchors.right: unpin.left
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    Text {
                        width: parent.width
                        textFormat: Text.PlainText
                        text: row.modelData.author
                        elide: Text.ElideRight
                        font.pixelSize: 13
                        font.weight: Font.DemiBold
                        color: Theme.onSurface
                    }
                    Text {
                        width: parent.width
                        textFormat: Text.PlainText
                        text: row.modelData.preview
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                        font.pixelSize: 13
                        color: Theme.textSecondary
                    }
                }
                AppIconButton {
                    id: unpin
                    objectName: "unpinButton_" + row.index
                    anchors.right: parent.right
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    iconName: "x"
                    iconSize: 18
                    tooltip: "Открепить"
                    onClicked: Overlays.close(this, { unpin: row.modelData.id })
                }
            }
        }
    }
}
