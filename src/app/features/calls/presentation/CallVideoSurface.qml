import QtQuick
import Zelvo

// A call renderer's video at its own aspect ratio, centred in the space
// given; the fallback (or nothing) while the renderer reports no frame size.
Item {
    id: surface
    property QtObject renderer: null
    property bool mirror: false
    property Component fallback: null
    readonly property bool hasFrame: view.hasFrame

    CallVideoView {
        id: view
        objectName: "callVideoView"
        anchors.fill: parent
        renderer: surface.renderer
        mirror: surface.mirror
        visible: hasFrame
    }
    Loader {
        objectName: "videoFallback"
        anchors.fill: parent
        active: !view.hasFrame && surface.fallback !== null
        sourceComponent: surface.fallback
    }
}
