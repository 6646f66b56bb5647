import QtQuick
import QtQuick.Controls
import Zelvo

// The filled button: primary background, white label, full width.
AbstractButton {
    id: control
    objectName: "appButton"
    hoverEnabled: true
    implicitHeight: Theme.buttonHeight
    implicitWidth: Math.max(64, label.implicitWidth + 48)
    padding: 0
    // The colour of an enabled button (the error colour for a destructive one).
    property color fillColor: Theme.primary

    background: Rectangle {
        radius: Theme.buttonRadius
        color: control.enabled ? control.fillColor : Theme.disabledFill
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: "white"
            opacity: control.pressed ? 0.1 : control.hovered ? 0.08 : 0
        }
    }
    contentItem: Text {
        id: label
        text: control.text
        color: control.enabled ? Theme.onPrimary : Theme.disabledText
        font.pixelSize: Theme.buttonFontSize
        font.weight: Font.DemiBold
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
}
