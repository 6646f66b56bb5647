import QtQuick
import QtQuick.Controls
import QtQuick.Shapes
import Zelvo

// The full-screen picture over every page: zoom (pinch and wheel, 1 to 4)
// with pan, a vertical drag that fades the background and closes from
// 120 px, and a tap anywhere or the close button to close it. The picture
// loads through the engine's image factory, which adds the token for the
// service's own origin only.
Item {
    id: viewer
    objectName: "photoViewer"
    property string url

    PhotoViewerState {
        id: viewerState
        url: viewer.url
        onCloseRequested: Overlays.close(viewer)
        onZoomedChanged: if (!zoomed) {
            zoomView.x = 0
            zoomView.y = 0
        }
    }
    readonly property alias viewerState: viewerState

    Rectangle {
        objectName: "photoViewerBackground"
        anchors.fill: parent
        color: "black"
        opacity: viewerState.fade
    }

    // The gesture area: it takes hits on its whole surface.
    Item {
        id: gestures
        objectName: "photoViewerGestures"
        anchors.fill: parent

        Item {
            id: mover
            width: parent.width
            height: parent.height
            y: viewerState.offset
            // Follows the finger at once, springs back when let go.
            Behavior on y {
                enabled: !swipe.active
                NumberAnimation { duration: 180; easing.type: Easing.OutCubic }
            }

            Item {
                id: zoomView
                objectName: "photoViewerZoom"
                width: parent.width
                height: parent.height

                // Decoded at the page's pixels: a photo of 48 megapixels
                // costs what a screenful costs, and its decoder scales while
                // it reads. Nothing loads before the page has its size.
                ScreenImage {
                    id: picture
                    objectName: "photoViewerPicture"
                    anchors.fill: parent
                    address: viewerState.source
                    mipmap: true
                }
            }
        }

        BusyIndicator {
            objectName: "photoViewerLoading"
            anchors.centerIn: parent
            visible: picture.status === Image.Loading
                     || (picture.status === Image.Null && !viewerState.refused && String(viewerState.source) !== "")
            running: visible
            palette.dark: Qt.rgba(1, 1, 1, 0.54)
        }
        AppIcon {
            objectName: "photoViewerFailed"
            anchors.centerIn: parent
            visible: picture.status === Image.Error || viewerState.refused
            name: "image-off"
            size: 48
            color: Qt.rgba(1, 1, 1, 0.54)
        }

        TapHandler {
            objectName: "photoViewerTap"
            onTapped: viewerState.tapped()
        }
        // Not zoomed: a vertical drag moves the picture.
        DragHandler {
            id: swipe
            objectName: "photoViewerSwipe"
            enabled: !viewerState.zoomed
            target: null
            xAxis.enabled: false
            onActiveChanged: {
                if (active)
                    viewerState.dragStarted()
                else
                    viewerState.dragEnded()
            }
            onCentroidChanged: if (active) viewerState.dragTo(centroid.scenePosition.y - centroid.scenePressPosition.y)
            onCanceled: viewerState.dragCanceled()
        }
        // Zoomed: a drag pans, within the enlarged picture.
        DragHandler {
            objectName: "photoViewerPan"
            enabled: viewerState.zoomed
            target: zoomView
            xAxis.minimum: -(zoomView.scale - 1) * zoomView.width / 2
            xAxis.maximum: (zoomView.scale - 1) * zoomView.width / 2
            yAxis.minimum: -(zoomView.scale - 1) * zoomView.height / 2
            yAxis.maximum: (zoomView.scale - 1) * zoomView.height / 2
        }
        PinchHandler {
            target: zoomView
            minimumScale: viewerState.minimumScale
            maximumScale: viewerState.maximumScale
            minimumRotation: 0
            maximumRotation: 0
            onActiveChanged: if (!active) viewerState.zoomEnded(zoomView.scale, zoomView.scale)
        }
        WheelHandler {
            objectName: "photoViewerWheel"
            target: null
            onWheel: (event) => {
                zoomView.scale = viewerState.wheelScale(zoomView.scale, event.angleDelta.y)
                viewerState.zoomEnded(zoomView.scale, zoomView.scale)
            }
        }
    }

    AbstractButton {
        id: closeButton
        objectName: "photoViewerClose"
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.topMargin: 8
        anchors.rightMargin: 8
        width: 40
        height: 40
        opacity: viewerState.fade
        onClicked: viewerState.tapped()
        background: Rectangle {
            radius: 20
            color: Qt.rgba(0, 0, 0, 0.38)
        }
        contentItem: Item {
            AppIcon {
                anchors.centerIn: parent
                name: "x"
                size: 22
                color: "white"
            }
        }
    }
}
