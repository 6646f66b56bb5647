import QtQuick
import Zelvo

// The placeholder of an empty list, centred in the space it is given.
Item {
    id: root
    property string iconName
    property string title
    property string subtitle

    implicitWidth: Math.max(52, titleText.implicitWidth, subtitleText.implicitWidth)
    implicitHeight: column.implicitHeight

    Column {
        id: column
        anchors.centerIn: parent
        width: Math.min(root.implicitWidth, root.width)

        AppIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: root.iconName
            size: 52
            color: Theme.emptyStateIcon
        }
        Item { width: 1; height: 14 }
        Text {
            textFormat: Text.PlainText
            id: titleText
            width: parent.width
            text: root.title
            font.pixelSize: 15
            font.weight: Font.DemiBold
            color: Theme.onSurface
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }
        Item { width: 1; height: 6 }
        Text {
            textFormat: Text.PlainText
            id: subtitleText
            width: parent.width
            text: root.subtitle
            font.pixelSize: 13
            color: Theme.textSecondary
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }
    }
}
