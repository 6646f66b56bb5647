import QtQuick
import Zelvo

// The editor's dark one-line field. It always shows its property's value
// (another layer selected, an option moved up) while keeping the text and
// caret the user is typing; the limit counts characters as the user sees them.
Rectangle {
    id: field
    property string value
    property string hint
    property int maximum: -1
    property string prefix
    readonly property alias input: input
    signal edited(string text)

    implicitHeight: 40
    radius: 10
    color: Qt.rgba(1, 1, 1, 0.08)
    border.width: 1
    border.color: input.activeFocus ? Qt.rgba(1, 1, 1, 0.55) : Qt.rgba(1, 1, 1, 0.18)

    onValueChanged: if (input.text !== value) input.text = value

    // A paste, drop or commit is cut to the limit before the field lays it
    // out; a field without a limit still takes no megabytes.
    InputBound {
        objectName: field.objectName + "Bound"
        target: input
        limit: field.maximum >= 0 ? field.maximum : 2048
    }
    Component.onCompleted: input.text = value

    Text {
        id: prefixText
        anchors.left: parent.left
        anchors.leftMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        visible: field.prefix.length > 0
        text: field.prefix
        textFormat: Text.PlainText
        font.pixelSize: 14
        color: Qt.rgba(1, 1, 1, 0.5)
    }
    TextInput {
        id: input
        objectName: field.objectName + "Input"
        anchors.left: prefixText.visible ? prefixText.right : parent.left
        anchors.leftMargin: prefixText.visible ? 2 : 12
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        clip: true
        color: "white"
        selectionColor: Qt.rgba(1, 1, 1, 0.3)
        font.pixelSize: 14
        onTextEdited: {
            const limited = Stories.limitText(text, field.maximum)
            if (limited !== text) {
                const caret = cursorPosition
                text = limited
                cursorPosition = Math.min(caret, limited.length)
            }
            field.edited(text)
        }
    }
    Text {
        anchors.fill: input
        verticalAlignment: Text.AlignVCenter
        visible: input.text.length === 0
        text: field.hint
        textFormat: Text.PlainText
        font.pixelSize: 14
        color: Qt.rgba(1, 1, 1, 0.4)
    }
}
