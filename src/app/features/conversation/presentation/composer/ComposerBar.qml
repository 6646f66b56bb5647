import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zelvo

// The reply or editing bar over the field: icon, title, one line of the
// message and the cancel button.
Item {
    id: root
    property string iconName
    property string title
    property string text
    signal cancelled()

    implicitHeight: 48

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 14
        anchors.rightMargin: 6
        spacing: 10

        AppIcon {
            name: root.iconName
            size: 18
            color: Theme.primary
            Layout.alignment: Qt.AlignVCenter
        }
        Column {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            spacing: 1
            Text {
                objectName: "composerBarTitle"
                width: parent.width
                textFormat: Text.PlainText
                text: root.title
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: 12
                font.weight: Font.DemiBold
                color: Theme.primary
            }
            Text {
                objectName: "composerBarText"
                width: parent.width
                textFormat: Text.PlainText
                // One line: line breaks of the body would show as extra lines.
                text: root.text.replace(/\n/g, " ")
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: 13
                color: Theme.onSurface
            }
        }
        AppIconButton {
            objectName: "composerBarCancel"
            iconName: "x"
            tooltip: "Отменить"
            size: 36
            iconSize: 20
            Layout.alignment: Qt.AlignVCenter
            onClicked: root.cancelled()
        }
    }
}
