import QtQuick
import Zelvo

// The frosted card: what lies behind it (the backdrop given) blurred within
// its rounded outline, a translucent fill, a light border and a soft shadow.
// Sized by its one content item.
Item {
    id: card
    property DecorBackdrop backdrop: null
    default property alias content: holder.data
    readonly property Item contentItem: holder.children.length > 0 ? holder.children[0] : null

    implicitWidth: contentItem ? contentItem.implicitWidth : 0
    implicitHeight: contentItem ? contentItem.implicitHeight : 0

    BoxShadow {
        target: pane
        radius: pane.radius
        shadow: pane.shadow
    }
    GlassPane {
        id: pane
        anchors.fill: parent
        backdrop: card.backdrop
    }
    Item {
        id: holder
        anchors.fill: parent
    }
}
