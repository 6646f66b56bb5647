import QtQuick
import QtQuick.Controls
import Zelvo

// A text input with an outlined border and a label that floats into the
// border once there is text or focus; red while it has an error. It takes
// at most `limit` characters, however they come in (InputBound).
TextField {
    id: control
    objectName: "outlinedField"
    property int limit: InputLimits.field
    property string label
    property bool hasError: false
    readonly property bool floated: activeFocus || length > 0 || preeditText.length > 0

    implicitHeight: 52
    leftPadding: 14
    rightPadding: 14
    topPadding: 8
    verticalAlignment: TextInput.AlignVCenter
    font.pixelSize: 15
    color: Theme.onSurface
    selectionColor: Theme.primary
    selectedTextColor: Theme.onPrimary
    placeholderTextColor: Theme.textSecondary
    opacity: enabled ? 1 : 0.6

    InputBound {
        objectName: control.objectName + "Bound"
        target: control
        limit: control.limit
    }

    background: Rectangle {
        radius: Theme.inputRadius
        color: "transparent"
        border.width: control.activeFocus ? Theme.inputFocusedOutlineWidth : 1
        border.color: control.hasError ? Theme.error : (control.activeFocus ? Theme.primary : Theme.inputOutline)
        Text {
            x: control.leftPadding
            y: control.floated ? 4 : (parent.height - height) / 2
            textFormat: Text.PlainText
            text: control.label
            color: control.hasError ? Theme.error : (control.activeFocus ? Theme.primary : Theme.textSecondary)
            font.pixelSize: control.floated ? 11 : 15
        }
    }
}
