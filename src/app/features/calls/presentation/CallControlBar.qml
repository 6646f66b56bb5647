import QtQuick
import QtQuick.Layouts
import Zelvo

// The dark rounded bar holding a call's buttons in one row. The plate and
// buttons are drawn in a layer of their own, so the buttons' animations do
// not repaint the video behind; the soft shadow lies outside that layer,
// which would cut it off at the bar's edge.
Item {
    id: bar
    default property alias buttons: row.data
    implicitWidth: row.implicitWidth + 20
    implicitHeight: row.implicitHeight + 20

    BoxShadow {
        objectName: "callBarShadow"
        target: surface
        radius: bar.height / 2
        shadow: ({ color: Qt.rgba(0, 0, 0, 0.35), dx: 0, dy: 8, blur: 24, spread: -6 })
    }
    Item {
        id: surface
        objectName: "callBarLayer"
        anchors.fill: parent
        layer.enabled: true

        Rectangle {
            anchors.fill: parent
            radius: height / 2
            color: Qt.rgba(0.07, 0.08, 0.11, 0.82)
            border.color: Qt.rgba(1, 1, 1, 0.08)
            border.width: 1
        }
        RowLayout {
            id: row
            anchors.centerIn: parent
            spacing: 8
        }
    }
}
