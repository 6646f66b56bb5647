import QtQuick
import QtQuick.Controls
import Zelvo

// A text-only button of the sign-in pages.
AbstractButton {
    id: control
    property color color: Theme.primary

    implicitHeight: 40
    implicitWidth: label.implicitWidth + 24
    hoverEnabled: true
    padding: 0

    background: Rectangle {
        radius: 20
        color: control.color
        opacity: control.pressed ? 0.12 : control.hovered ? 0.08 : 0
    }
    contentItem: Text {
        textFormat: Text.PlainText
        id: label
        text: control.text
        color: control.color
        opacity: control.enabled ? 1 : 0.38
        font.pixelSize: 14
        font.weight: Font.Medium
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
}
