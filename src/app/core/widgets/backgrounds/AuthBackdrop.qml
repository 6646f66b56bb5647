import QtQuick
import Zelvo

// The sign-in screen's backdrop: the page colour with three glow spots.
// The content lies above it; the backdrop takes no input.
Item {
    id: root
    default property alias content: holder.data
    // What a GlassCard over it blurs.
    readonly property DecorBackdrop surface: backdrop

    DecorBackdrop {
        id: backdrop
        anchors.fill: parent
        kind: "auth"
    }
    Item {
        id: holder
        anchors.fill: parent
    }
}
