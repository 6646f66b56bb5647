import QtQuick
import QtQuick.Controls

// Shows its text beside the child while the pointer rests on it.
Item {
    id: holder
    property string text
    default property alias content: body.data
    implicitWidth: body.childrenRect.width
    implicitHeight: body.childrenRect.height

    Item {
        id: body
        anchors.fill: parent
    }
    HoverHandler { id: hover }
    ToolTip {
        objectName: "callTooltip"
        visible: hover.hovered && holder.text.length > 0
        delay: 500
        timeout: 4000
        y: -height - 8
        x: (holder.width - width) / 2
        padding: 6
        contentItem: Text {
            text: holder.text
            textFormat: Text.PlainText
            color: "#ffffff"
            font.pixelSize: 12
        }
        background: Rectangle {
            radius: 6
            color: Qt.rgba(0.08, 0.09, 0.12, 0.92)
        }
    }
}
