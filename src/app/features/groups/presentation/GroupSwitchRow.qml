import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zelvo

// A settings row: title, subtitle and a switch at its end; a tap anywhere
// on the row flips it.
ItemDelegate {
    id: row
    property string title
    property string subtitle
    property bool isOn: false
    signal flipped(bool on)

    implicitHeight: 60
    leftPadding: 16
    rightPadding: 16
    hoverEnabled: true
    background: Rectangle { color: row.pressed ? Theme.splash : row.hovered ? Theme.hover : "transparent"; radius: 8 }
    onClicked: row.flipped(!row.isOn)
    contentItem: RowLayout {
        spacing: 12
        Column {
            Layout.fillWidth: true
            spacing: 2
            Text {
                width: parent.width
                text: row.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: 15
                color: Theme.onSurface
            }
            Text {
                width: parent.width
                visible: text.length > 0
                text: row.subtitle
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: 13
                color: Theme.textSecondary
            }
        }
        Rectangle {
            objectName: row.objectName + "Track"
            Layout.preferredWidth: 40
            Layout.preferredHeight: 22
            radius: 11
            color: row.isOn ? Theme.primary : Theme.inputFill
            border.width: row.isOn ? 0 : 1
            border.color: Theme.inputOutline
            Rectangle {
                x: row.isOn ? parent.width - width - 3 : 3
                anchors.verticalCenter: parent.verticalCenter
                width: 16
                height: 16
                radius: 8
                color: row.isOn ? Theme.onPrimary : Theme.textSecondary
                Behavior on x { NumberAnimation { duration: 120 } }
            }
        }
    }
}
