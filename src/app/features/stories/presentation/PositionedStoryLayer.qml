import QtQuick
import Zelvo

// Places drawn content at its natural size with its centre on (x %, y %) of
// the area, turned about that centre.
Item {
    id: placed
    property var storyLayer
    property real areaWidth
    property real areaHeight
    default property Item content

    width: content ? content.implicitWidth : 0
    height: content ? content.implicitHeight : 0
    x: storyLayer ? areaWidth * storyLayer.drawnX / 100 - width / 2 : 0
    y: storyLayer ? areaHeight * storyLayer.drawnY / 100 - height / 2 : 0
    rotation: storyLayer ? storyLayer.rotate : 0
    transformOrigin: Item.Center

    onContentChanged: if (content) content.parent = placed
}
