import QtQuick
import QtQuick.Controls
import Zelvo

// One field of the sign-in and registration forms: the kit's text input,
// and under it the form's or the service's message in the error colour,
// else the helper text.
Column {
    id: root
    property alias field: input
    property alias text: input.text
    property alias label: input.label
    property alias iconName: input.iconName
    property alias echoMode: input.echoMode
    property alias inputMethodHints: input.inputMethodHints
    property alias trailing: input.trailing
    property alias limit: input.limit
    property string helperText
    property string errorText
    // The objectName of the input itself; its message is <name>Message.
    property string fieldName
    signal accepted()

    spacing: 4

    AppTextField {
        id: input
        objectName: root.fieldName
        width: root.width
        onAccepted: root.accepted()

        // The error outline over the kit's own.
        Rectangle {
            anchors.fill: parent
            visible: root.errorText.length > 0
            color: "transparent"
            radius: Theme.inputRadius
            border.width: input.activeFocus ? Theme.inputFocusedOutlineWidth : 1
            border.color: Theme.error
        }
    }
    Text {
        textFormat: Text.PlainText
        objectName: root.fieldName + "Message"
        visible: root.errorText.length > 0
        width: root.width
        leftPadding: 16
        rightPadding: 16
        text: root.errorText
        color: Theme.error
        font.pixelSize: 12
        wrapMode: Text.Wrap
    }
    Text {
        textFormat: Text.PlainText
        objectName: root.fieldName + "Helper"
        visible: root.errorText.length === 0 && root.helperText.length > 0
        width: root.width
        leftPadding: 16
        rightPadding: 16
        text: root.helperText
        color: Theme.onSurfaceVariant
        font.pixelSize: 12
        wrapMode: Text.Wrap
    }
}
