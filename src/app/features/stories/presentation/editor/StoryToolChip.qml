import QtQuick
import QtQuick.Controls

// A stadium chip: white with black text when active, else faint white.
AbstractButton {
    id: chip
    property bool active: false
    implicitHeight: 34
    implicitWidth: label.implicitWidth + 28
    hoverEnabled: true
    focusPolicy: Qt.NoFocus
    background: Rectangle {
        radius: height / 2
        color: chip.active ? "white" : Qt.rgba(1, 1, 1, chip.hovered ? 0.16 : 0.1)
    }
    contentItem: Text {
        id: label
        text: chip.text
        textFormat: Text.PlainText
        font.pixelSize: 13
        font.weight: Font.Medium
        color: chip.active ? "black" : "white"
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
}
