import QtQuick
import Zelvo

// A titled card of the kit gallery.
Rectangle {
    id: card
    property string title
    default property alias content: body.data

    implicitHeight: body.y + body.childrenRect.height + 16
    radius: 14
    color: Theme.surface
    border.width: 1
    border.color: Theme.divider

    Text {
        id: heading
        x: 16
        y: 12
        text: card.title
        font.pixelSize: 13
        font.weight: Font.DemiBold
        color: Theme.textSecondary
    }
    Item {
        id: body
        x: 16
        y: heading.y + heading.height + 10
        width: card.width - 32
        height: childrenRect.height
    }
}
