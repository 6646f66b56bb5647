import QtQuick
import Zelvo

// The decoration of a popover card: the surface with its hairline border
// and soft shadows (and a faint primary glow in the dark theme). Place it
// behind the card's content, filling the card.
Item {
    id: surface
    readonly property alias plate: plate

    Repeater {
        model: 3
        BoxShadow {
            required property int index
            target: plate
            radius: Theme.menuRadius
            shadow: Theme.popoverShadows[index]
        }
    }
    Rectangle {
        id: plate
        anchors.fill: parent
        radius: Theme.menuRadius
        color: Theme.surface
        border.width: 1
        border.color: Theme.popoverBorder
    }
}
