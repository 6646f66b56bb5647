import QtQuick
import Zelvo

// One sticker or pack cover in a size x size square. A vector text is drawn
// still or played by AnimatedSvg, with a spinner while it loads; anything
// else is a network image (the engine's network factory adds the token).
// Both show "image-off" when they fail.
Item {
    id: root
    property string url
    property string mime
    property real size: 88
    property string fit: "contain"

    implicitWidth: size
    implicitHeight: size
    width: size
    height: size

    StickerImageController {
        id: controller
        url: root.url
        mime: root.mime
        rasterStatus: raster.status
    }

    // Kept while the sticker is a raster one, so its status can report a failure.
    Image {
        id: raster
        objectName: "stickerRaster"
        anchors.fill: parent
        source: controller.rasterSource
        visible: controller.view === StickerImageController.Raster
        fillMode: Image.PreserveAspectFit
        sourceSize.width: controller.rasterSource.toString() !== "" ? Format.imageCacheWidth(root, root.size) : -1
        asynchronous: true
        smooth: true
    }

    Loader {
        anchors.fill: parent
        active: controller.view === StickerImageController.StillVector
        sourceComponent: VectorPicture {
            objectName: "stickerStill"
            text: controller.svgText
            fit: root.fit
        }
    }

    Loader {
        anchors.fill: parent
        active: controller.view === StickerImageController.AnimatedVector
        sourceComponent: AnimatedSvg {
            objectName: "stickerAnimated"
            text: controller.svgText
            fit: root.fit
        }
    }

    Loader {
        anchors.centerIn: parent
        active: controller.view === StickerImageController.Spinner
        sourceComponent: ArcSpinner {
            objectName: "stickerSpinner"
        }
    }

    Loader {
        anchors.centerIn: parent
        active: controller.view === StickerImageController.Failure
        sourceComponent: AppIcon {
            objectName: "stickerFailure"
            name: "image-off"
            size: 24
        }
    }
}
