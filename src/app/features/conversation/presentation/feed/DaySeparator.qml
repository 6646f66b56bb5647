import QtQuick
import Zelvo

// "Сегодня", "Вчера" or the date above the first message of a day.
Item {
    id: root
    objectName: "daySeparator"
    property string label

    implicitHeight: plate.height + 12
    implicitWidth: plate.width

    Rectangle {
        id: plate
        anchors.centerIn: parent
        width: text.implicitWidth + 24
        height: text.implicitHeight + 6
        radius: height / 2
        color: Theme.surface
        border.width: 1
        border.color: Theme.divider
        Text {
            id: text
            anchors.centerIn: parent
            textFormat: Text.PlainText
            text: root.label
            font.pointSize: 11.5 * 0.75
            color: Theme.textSecondary
        }
    }
}
