import QtQuick
import Zelvo

// The info screen's header block: the picture, the title and up to two
// lines under it, centred.
Item {
    id: hero
    // The picture: an avatar or an icon in a circle.
    default property alias picture: pictureSlot.data
    property real pictureSize: 96
    property string title
    property string subtitle
    property string status
    property color statusColor: Theme.textSecondary

    implicitHeight: column.implicitHeight + 24 + 16

    Column {
        id: column
        x: 24
        y: 24
        width: hero.width - 48

        Item {
            id: pictureSlot
            anchors.horizontalCenter: parent.horizontalCenter
            width: hero.pictureSize
            height: hero.pictureSize
        }
        Item { width: 1; height: 14 }
        Text {
            objectName: "infoName"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            textFormat: Text.PlainText
            text: DisplayText.cut(hero.title)
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            font.pixelSize: 21
            font.weight: Font.Bold
            color: Theme.onSurface
        }
        Item { width: 1; height: 2; visible: hero.subtitle.length > 0 }
        Text {
            objectName: "infoSecondLine"
            visible: text.length > 0
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            textFormat: Text.PlainText
            text: hero.subtitle
            elide: Text.ElideRight
            font.pixelSize: 14
            color: Theme.textSecondary
        }
        Item { width: 1; height: 6; visible: hero.status.length > 0 }
        Text {
            objectName: "infoStatusLine"
            visible: text.length > 0
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            textFormat: Text.PlainText
            text: hero.status
            elide: Text.ElideRight
            font.pixelSize: 14
            color: hero.statusColor
        }
    }
}
