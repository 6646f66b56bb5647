import QtQuick
import QtQuick.Controls

// A label in a narrow box and a continuous slider; each movement reports
// the new value as it is.
Item {
    id: row
    property string label
    property real from: 0
    property real to: 1
    property real value: 0
    readonly property alias slider: slider
    signal moved(real value)
    implicitHeight: 32

    Text {
        id: caption
        width: 32
        anchors.verticalCenter: parent.verticalCenter
        horizontalAlignment: Text.AlignHCenter
        text: row.label
        textFormat: Text.PlainText
        font.pixelSize: 15
        color: "white"
    }
    Slider {
        id: slider
        anchors.left: caption.right
        anchors.leftMargin: 8
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        from: row.from
        to: row.to
        stepSize: 0
        value: Math.max(row.from, Math.min(row.to, row.value))
        onMoved: row.moved(value)
        background: Rectangle {
            x: slider.leftPadding
            y: slider.topPadding + slider.availableHeight / 2 - height / 2
            width: slider.availableWidth
            height: 4
            radius: 2
            color: Qt.rgba(1, 1, 1, 0.2)
            Rectangle {
                width: slider.visualPosition * parent.width
                height: parent.height
                radius: 2
                color: "white"
            }
        }
        handle: Rectangle {
            x: slider.leftPadding + slider.visualPosition * (slider.availableWidth - width)
            y: slider.topPadding + slider.availableHeight / 2 - height / 2
            width: 18
            height: 18
            radius: 9
            color: "white"
        }
    }
}
