import QtQuick

// Items that wrap onto further lines when they do not fit, each line
// centred: a Flow as wide as its widest line.
Item {
    id: area
    property alias model: repeater.model
    property alias delegate: repeater.delegate
    property real spacing: 8
    implicitHeight: flow.implicitHeight
    height: implicitHeight

    Flow {
        id: flow
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(area.width, measure.implicitWidth)
        spacing: area.spacing
        Repeater { id: repeater }
    }
    // The one-line width of the same items.
    Row {
        id: measure
        visible: false
        spacing: area.spacing
        Repeater {
            model: repeater.count
            Item {
                required property int index
                width: repeater.itemAt(index) ? repeater.itemAt(index).implicitWidth : 0
                height: 1
            }
        }
    }
}
