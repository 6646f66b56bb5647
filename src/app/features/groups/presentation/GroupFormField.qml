import QtQuick
import QtQuick.Controls
import Zelvo

// A labelled field of the group pages with an optional shown-only prefix
// ("@", not part of the text), a help line and the service's error under it.
Column {
    id: root
    property alias field: input
    property alias text: input.text
    property string label
    property string iconName
    property string prefix
    property string help
    property string error
    property bool multiline: false
    // At most this many characters, in either form of the field.
    property int limit: InputLimits.field
    property int inputHints: Qt.ImhNone
    signal accepted()
    spacing: 4

    AppTextField {
        id: input
        objectName: root.objectName + "Input"
        width: parent.width
        visible: !root.multiline
        label: root.label
        iconName: root.iconName
        leftPadding: labelInset + (prefixText.visible ? prefixText.implicitWidth + 1 : 0)
        inputMethodHints: root.inputHints
        limit: root.limit
        onAccepted: root.accepted()
        Text {
            id: prefixText
            objectName: root.objectName + "Prefix"
            visible: root.prefix.length > 0 && input.floated
            x: input.labelInset
            y: input.topPadding + (input.height - input.topPadding - input.bottomPadding - height) / 2
            text: root.prefix
            textFormat: Text.PlainText
            font: input.font
            color: Theme.textSecondary
        }
    }
    Rectangle {
        id: area
        visible: root.multiline
        width: parent.width
        // Up to three lines show; more scroll inside.
        height: Math.min(areaInput.implicitHeight, 22 + 3 * 22 + 8) + 2
        radius: Theme.inputRadius
        color: Theme.inputFill
        border.width: areaInput.activeFocus ? Theme.inputFocusedOutlineWidth : 1
        border.color: areaInput.activeFocus ? Theme.primary : Theme.inputOutline
        Flickable {
            id: areaFlick
            anchors.fill: parent
            contentHeight: areaInput.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            TextArea.flickable: TextArea {
                id: areaInput
                objectName: root.objectName + "Area"
                wrapMode: TextEdit.Wrap
                leftPadding: 16
                rightPadding: 16
                topPadding: 22
                bottomPadding: 8
                font.pixelSize: 16
                color: Theme.onSurface
                selectionColor: Theme.primary
                selectedTextColor: Theme.onPrimary
                background: null
                InputBound {
                    objectName: root.objectName + "AreaBound"
                    target: areaInput
                    limit: root.limit
                }
                Text {
                    readonly property bool floated: areaInput.activeFocus || areaInput.length > 0
                    x: 16
                    y: floated ? 6 : 18
                    text: root.label
                    textFormat: Text.PlainText
                    color: areaInput.activeFocus ? Theme.primary : Theme.textSecondary
                    font.pixelSize: floated ? 12 : 16
                }
            }
        }
    }
    Text {
        objectName: root.objectName + "Help"
        visible: root.help.length > 0 && root.error.length === 0
        width: parent.width
        leftPadding: 16
        text: root.help
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: 12
        color: Theme.textSecondary
    }
    Text {
        objectName: root.objectName + "Error"
        visible: root.error.length > 0
        width: parent.width
        leftPadding: 16
        text: DisplayText.cut(root.error)
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: 12
        color: Theme.error
    }

    function currentText() { return multiline ? areaInput.text : input.text }
    function setText(value) { if (multiline) areaInput.text = value; else input.text = value }
    function focusField() { if (multiline) areaInput.forceActiveFocus(); else input.forceActiveFocus() }
}
