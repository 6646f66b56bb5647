import QtQuick
import QtQuick.Layouts
import Zelvo

// The red pill that ends the call.
CallTooltip {
    id: button
    property string tooltip
    text: tooltip
    readonly property bool pressed: area.pressed
    signal tapped()

    Layout.leftMargin: 4
    implicitWidth: 68
    implicitHeight: 48

    Item {
        width: 68
        height: 48
        scale: button.pressed ? 0.92 : 1
        Behavior on scale { NumberAnimation { duration: 120; easing.type: Easing.OutQuad } }

        BoxShadow {
            target: pill
            radius: 24
            shadow: ({ color: Qt.rgba(0.9, 0.2, 0.2, 0.45), dx: 0, dy: 6, blur: 16, spread: -4 })
        }
        Rectangle {
            id: pill
            objectName: "hangupPill"
            anchors.fill: parent
            radius: 24
            color: "#e5484d"
            AppIcon {
                anchors.centerIn: parent
                name: "phone"
                size: 24
                color: "#ffffff"
                rotation: 135
            }
        }
        MouseArea {
            id: area
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: button.tapped()
        }
    }
}
