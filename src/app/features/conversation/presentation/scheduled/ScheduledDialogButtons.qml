import QtQuick
import QtQuick.Controls
import Zelvo

// "Отмена" and the confirming text button at the end of a picker or dialog.
Row {
    id: buttons
    property string okText: "OK"
    signal cancel()
    signal ok()
    layoutDirection: Qt.RightToLeft
    spacing: 4

    component TextAction: AbstractButton {
        id: action
        hoverEnabled: true
        implicitHeight: 40
        implicitWidth: label.implicitWidth + 24
        background: Rectangle { radius: 8; color: action.hovered ? Theme.hover : "transparent" }
        contentItem: Text {
            id: label
            textFormat: Text.PlainText
            text: action.text
            color: Theme.primary
            font.pixelSize: 14
            font.weight: Font.DemiBold
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
    }
    TextAction { objectName: "dialogOk"; text: buttons.okText; onClicked: buttons.ok() }
    TextAction { objectName: "dialogCancel"; text: "Отмена"; onClicked: buttons.cancel() }
}
