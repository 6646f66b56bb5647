import QtQuick
import Zelvo

// One tappable row of the settings: an icon, a title, an optional subtitle
// and an icon at the end; in the error colour for the destructive entries.
Item {
    id: row
    property string iconName
    property string title
    property string subtitle
    property string trailingIcon
    property real trailingSize: 20
    property bool destructive: false
    signal clicked

    implicitHeight: subtitle.length > 0 ? 64 : 52

    Rectangle {
        anchors.fill: parent
        color: hover.hovered ? Theme.hover : "transparent"
    }
    HoverHandler { id: hover }
    TapHandler { onTapped: row.clicked() }

    AppIcon {
        id: lead
        x: 20
        anchors.verticalCenter: parent.verticalCenter
        name: row.iconName
        size: 22
        color: row.destructive ? Theme.error : Theme.iconColor
    }
    Column {
        anchors.left: lead.right
        anchors.leftMargin: 18
        anchors.right: trailing.visible ? trailing.left : parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        Text {
            width: parent.width
            textFormat: Text.PlainText
            text: row.title
            elide: Text.ElideRight
            font.pixelSize: 15
            color: row.destructive ? Theme.error : Theme.onSurface
        }
        Text {
            width: parent.width
            visible: row.subtitle.length > 0
            textFormat: Text.PlainText
            text: row.subtitle
            elide: Text.ElideRight
            font.pixelSize: 13
            color: Theme.textSecondary
        }
    }
    AppIcon {
        id: trailing
        visible: row.trailingIcon.length > 0
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        name: row.trailingIcon
        size: row.trailingSize
        color: Theme.textSecondary
    }
}
