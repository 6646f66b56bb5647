import QtQuick
import QtQuick.Controls
import Zelvo

// A filled text input: hint in the muted colour, an optional leading icon
// and a label that floats above the text once there is any or it has focus.
// It takes at most `limit` characters, however they come in (InputBound).
TextField {
    id: control
    objectName: "appTextField"
    property int limit: InputLimits.field
    property string label
    // Shown while the field is empty; with a label, only once it has floated.
    property string hint
    property string iconName
    property alias trailing: trailingSlot.data
    readonly property bool floated: activeFocus || length > 0 || preeditText.length > 0
    // Where the label starts: a field that widens its padding for a shown-only
    // prefix keeps the label in line with the other fields.
    readonly property real labelInset: iconName.length > 0 ? 48 : 16

    implicitHeight: label.length > 0 ? 56 : Theme.inputHeight
    leftPadding: labelInset
    rightPadding: trailingSlot.width > 0 ? trailingSlot.width + 8 : 16
    topPadding: label.length > 0 ? 22 : 0
    bottomPadding: label.length > 0 ? 6 : 0
    verticalAlignment: TextInput.AlignVCenter
    font.pixelSize: 16
    color: Theme.onSurface
    selectionColor: Theme.primary
    selectedTextColor: Theme.onPrimary
    placeholderTextColor: Theme.textSecondary
    placeholderText: label.length === 0 || floated ? hint : ""

    InputBound {
        objectName: control.objectName + "Bound"
        target: control
        limit: control.limit
    }

    background: Rectangle {
        radius: Theme.inputRadius
        color: Theme.inputFill
        border.width: control.activeFocus ? Theme.inputFocusedOutlineWidth : 1
        border.color: control.activeFocus ? Theme.primary : Theme.inputOutline

        AppIcon {
            visible: control.iconName.length > 0
            anchors.verticalCenter: parent.verticalCenter
            x: 12
            name: control.iconName
            size: 24
            color: Theme.textSecondary
        }
        Text {
            visible: control.label.length > 0
            x: control.labelInset
            y: control.floated ? 8 : (parent.height - height) / 2
            text: control.label
            color: control.activeFocus ? Theme.primary : Theme.textSecondary
            font.pixelSize: control.floated ? 12 : 16
            Behavior on y { NumberAnimation { duration: 150; easing.type: Easing.OutCubic } }
            Behavior on font.pixelSize { NumberAnimation { duration: 150; easing.type: Easing.OutCubic } }
        }
        Row {
            id: trailingSlot
            anchors.right: parent.right
            anchors.rightMargin: 4
            anchors.verticalCenter: parent.verticalCenter
        }
    }
}
