import QtQuick
import QtQuick.Controls
import Zelvo

// A text button of a dialog.
AbstractButton {
    id: control
    property bool destructive: false
    implicitWidth: label.implicitWidth + 32
    implicitHeight: 40
    hoverEnabled: true
    background: Rectangle { radius: 10; color: control.hovered ? Theme.hover : "transparent" }
    contentItem: Text {
        id: label
        text: control.text
        textFormat: Text.PlainText
        font.pixelSize: 14
        font.weight: Font.DemiBold
        color: control.destructive ? "#F43F5E" : Theme.primary
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
}
