import QtQuick
import Zelvo

// A title and sixteen colours: a tap closes the sheet with that colour;
// closing it otherwise gives none.
Item {
    id: sheet
    objectName: "storySwatchSheet"
    property string title
    // "#rrggbb" texts, in order.
    property var colors: []
    implicitWidth: 420
    implicitHeight: column.implicitHeight + 32

    Column {
        id: column
        y: 16
        width: parent.width
        spacing: 16
        Text {
            objectName: "storySwatchTitle"
            anchors.horizontalCenter: parent.horizontalCenter
            text: sheet.title
            textFormat: Text.PlainText
            font.pixelSize: 16
            font.weight: Font.DemiBold
            color: Theme.onSurface
        }
        Flow {
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(parent.width - 32, 8 * 48)
            spacing: 12
            Repeater {
                model: sheet.colors
                delegate: Rectangle {
                    required property string modelData
                    required property int index
                    objectName: "storySwatch_" + modelData.substring(1)
                    width: 36
                    height: 36
                    radius: 18
                    color: modelData
                    border.width: 1
                    border.color: Qt.rgba(0.5, 0.5, 0.5, 0.35)
                    MouseArea { anchors.fill: parent; onClicked: Overlays.close(sheet, parent.color) }
                }
            }
        }
    }
}
