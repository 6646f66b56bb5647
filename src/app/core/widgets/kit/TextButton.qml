import QtQuick
import QtQuick.Controls
import Zelvo

// A flat button: its label in the primary colour, a hover tint.
AbstractButton {
    id: control
    objectName: "textButton"
    property color labelColor: Theme.primary
    implicitWidth: label.implicitWidth + 24
    implicitHeight: 36
    hoverEnabled: true
    opacity: enabled ? 1 : 0.5
    background: Rectangle { radius: 10; color: control.hovered ? Theme.hover : "transparent" }
    contentItem: Text {
        id: label
        textFormat: Text.PlainText
        text: control.text
        font.pixelSize: 14
        font.weight: Font.DemiBold
        color: control.labelColor
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
}
