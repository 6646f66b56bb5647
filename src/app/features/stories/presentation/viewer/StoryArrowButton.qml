import QtQuick
import QtQuick.Controls
import Zelvo

// A small translucent dark circle with a white chevron, lighter on hover.
AbstractButton {
    id: control
    property string iconName
    implicitWidth: 40
    implicitHeight: 40
    hoverEnabled: true
    focusPolicy: Qt.NoFocus
    background: Rectangle {
        radius: width / 2
        color: Qt.rgba(0, 0, 0, control.hovered ? 0.55 : 0.35)
        Rectangle { anchors.fill: parent; radius: parent.radius; color: "white"; opacity: control.hovered ? 0.12 : 0 }
    }
    contentItem: Item {
        AppIcon { anchors.centerIn: parent; name: control.iconName; size: 24; color: "white" }
    }
}
