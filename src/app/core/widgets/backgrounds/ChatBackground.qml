import QtQuick
import Zelvo

// An open conversation's backdrop: its base colour, three faint glow spots
// and a dot grid. The content lies above it; the backdrop takes no input.
Item {
    id: root
    default property alias content: holder.data

    DecorBackdrop {
        anchors.fill: parent
        kind: "chat"
    }
    Item {
        id: holder
        anchors.fill: parent
    }
}
