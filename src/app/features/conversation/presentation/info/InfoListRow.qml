import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zelvo

// A tappable row of the info screen: a leading icon (or any leading item),
// a title, an optional subtitle and an optional trailing icon.
ItemDelegate {
    id: row
    property string iconName
    property string title
    property string subtitle
    property string trailingIcon
    property color titleColor: Theme.onSurface
    property alias leading: leadingSlot.data

    implicitHeight: subtitle.length > 0 ? 60 : 52
    hoverEnabled: true
    leftPadding: 16
    rightPadding: 16
    background: Rectangle { color: row.pressed ? Theme.splash : row.hovered ? Theme.hover : "transparent" }
    contentItem: RowLayout {
        spacing: 16
        Item {
            id: leadingSlot
            Layout.preferredWidth: row.iconName.length > 0 ? 24 : childrenRect.width
            Layout.preferredHeight: 40
            visible: row.iconName.length > 0 || children.length > 1
            AppIcon {
                visible: row.iconName.length > 0
                anchors.centerIn: parent
                name: row.iconName
                size: 22
                color: Theme.primary
            }
        }
        Column {
            Layout.fillWidth: true
            spacing: 2
            Text {
                width: parent.width
                textFormat: Text.PlainText
                text: DisplayText.cut(row.title)
                elide: Text.ElideRight
                font.pixelSize: 15
                color: row.titleColor
            }
            Text {
                width: parent.width
                visible: text.length > 0
                textFormat: Text.PlainText
                text: row.subtitle
                elide: Text.ElideRight
                font.pixelSize: 13
                color: Theme.textSecondary
            }
        }
        AppIcon {
            visible: row.trailingIcon.length > 0
            name: row.trailingIcon
            size: 18
            color: Theme.textSecondary
        }
    }
}
