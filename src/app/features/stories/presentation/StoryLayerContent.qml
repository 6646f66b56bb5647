import QtQuick
import Zelvo

// One layer's look at a scale: its natural size is the content's, the
// shadows spill beyond it without taking room.
Item {
    id: content
    property var storyLayer
    property real storyScale: 1

    implicitWidth: picture.contentWidth
    implicitHeight: picture.contentHeight
    width: implicitWidth
    height: implicitHeight

    StoryLayerPicture {
        id: picture
        x: -bleed
        y: -bleed
        width: implicitWidth
        height: implicitHeight
        storyLayer: content.storyLayer
        storyScale: content.storyScale
    }
}
