import QtQuick
import Zelvo

// A round toggle of a call. Active: a faint glass fill and a white icon; not
// active (muted, camera off, screen shared): solid white with a dark icon.
CallTooltip {
    id: button
    property string iconName
    property bool active: true
    property string tooltip
    text: tooltip
    readonly property bool pressed: area.pressed
    readonly property bool hovered: area.containsMouse
    readonly property real fillOpacity: CallVideo.glassFill(active, hovered)
    signal tapped()

    implicitWidth: 48
    implicitHeight: 48

    Rectangle {
        id: circle
        objectName: "glassCircle"
        width: 48
        height: 48
        radius: 24
        color: Qt.rgba(1, 1, 1, button.fillOpacity)
        scale: button.pressed ? 0.92 : 1
        Behavior on color { ColorAnimation { duration: 180 } }
        Behavior on scale { NumberAnimation { duration: 120; easing.type: Easing.OutQuad } }

        AppIcon {
            anchors.centerIn: parent
            name: button.iconName
            size: 22
            color: button.active ? "#ffffff" : "#1b2230"
        }
        MouseArea {
            id: area
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: button.tapped()
        }
    }
}
