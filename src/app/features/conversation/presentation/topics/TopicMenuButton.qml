import QtQuick
import QtQuick.Controls
import Zelvo

// The text button of the topic dialogs ("Отмена").
AbstractButton {
    id: button
    property string label
    implicitWidth: labelText.implicitWidth + 32
    implicitHeight: 40
    hoverEnabled: true
    background: Rectangle { radius: 10; color: button.hovered ? Theme.hover : "transparent" }
    contentItem: Text {
        id: labelText
        text: button.label
        textFormat: Text.PlainText
        font.pixelSize: 14
        font.weight: Font.DemiBold
        color: Theme.primary
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
}
