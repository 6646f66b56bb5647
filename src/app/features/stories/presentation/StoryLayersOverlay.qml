import QtQuick
import Zelvo

// A published story's layers over the area it fills, later ones above
// earlier ones. Only link layers take a tap; the rest let input through.
Item {
    id: overlay
    objectName: "storyLayersOverlay"
    // The story's element maps, as the feed gave them.
    property var elements: []
    readonly property real storyScale: width / 360
    readonly property var layers: Stories.layersOf(elements)
    signal openLink(string url)

    Repeater {
        model: overlay.layers
        delegate: PositionedStoryLayer {
            id: placed
            required property var modelData
            objectName: "storyLayer_" + modelData.id
            storyLayer: modelData
            areaWidth: overlay.width
            areaHeight: overlay.height

            StoryLayerContent {
                storyLayer: placed.modelData
                storyScale: overlay.storyScale

                TapHandler {
                    enabled: placed.modelData.opensLink
                    gesturePolicy: TapHandler.ReleaseWithinBounds
                    grabPermissions: PointerHandler.CanTakeOverFromAnything
                    onTapped: overlay.openLink(placed.modelData.url)
                }
                HoverHandler {
                    enabled: placed.modelData.opensLink
                    cursorShape: Qt.PointingHandCursor
                }
            }
        }
    }
}
