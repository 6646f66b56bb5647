import QtQuick
import QtQuick.Controls
import Zelvo

// A round action of the private body: a tinted circle with the icon and the
// label under it.
Column {
    id: action
    property string iconName
    property string label
    signal tapped()
    spacing: 6

    AbstractButton {
        id: button
        objectName: action.objectName + "Button"
        anchors.horizontalCenter: parent.horizontalCenter
        width: 52
        height: 52
        hoverEnabled: true
        onClicked: action.tapped()
        background: Rectangle {
            radius: 26
            color: Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b,
                           button.pressed ? 0.24 : button.hovered ? 0.18 : 0.12)
        }
        contentItem: Item {
            AppIcon { anchors.centerIn: parent; name: action.iconName; size: 24; color: Theme.primary }
        }
    }
    Text {
        anchors.horizontalCenter: parent.horizontalCenter
        textFormat: Text.PlainText
        text: action.label
        font.pixelSize: 13
        color: Theme.primary
    }
}
