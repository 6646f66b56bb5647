import QtQuick
import Zelvo

// One layer on the editor's canvas: its look at the canvas scale inside a
// fixed 4 px margin, outlined and with a remove badge while selected. A tap
// selects it; a drag selects it and keeps the point it took hold of under
// the pointer, in canvas pixels, so that a turned layer follows it too.
Item {
    id: placed
    required property var look
    required property int layerId
    required property real layerX
    required property real layerY
    required property real layerRotate
    required property bool selected
    property StoryEditorState editor
    property Item canvas
    property real storyScale: 1
    readonly property real margin: 4

    objectName: "storyEditableLayer_" + layerId
    width: look.implicitWidth + 2 * margin
    height: look.implicitHeight + 2 * margin
    x: canvas.width * layerX / 100 - width / 2
    y: canvas.height * layerY / 100 - height / 2
    rotation: layerRotate
    transformOrigin: Item.Center

    StoryLayerContent {
        id: look
        x: placed.margin
        y: placed.margin
        storyLayer: placed.look
        storyScale: placed.storyScale
    }
    Rectangle {
        anchors.fill: parent
        visible: placed.selected
        radius: 6
        color: "transparent"
        border.width: 2
        border.color: Qt.rgba(1, 1, 1, 0.7)
    }

    MouseArea {
        id: input
        objectName: "storyLayerInput"
        anchors.fill: parent
        preventStealing: true
        // The pointer in the window, and where on the layer it took hold (from
        // the layer's centre, in canvas widths, so that it scales with the
        // canvas): the layer is put back under the pointer on every move and
        // whenever the canvas changes under it (selecting opens the panel,
        // which shrinks the canvas).
        property point scenePoint
        property point start
        property point hold
        property bool moving: false
        function follow() {
            const c = placed.canvas
            if (!moving || c.width <= 0)
                return
            const p = c.mapFromItem(null, scenePoint.x, scenePoint.y)
            const wantX = p.x - hold.x * c.width
            const wantY = p.y - hold.y * c.width
            placed.editor.drag(placed.layerId, wantX - c.width * placed.layerX / 100,
                               wantY - c.height * placed.layerY / 100, c.width, c.height)
        }
        onPressed: mouse => {
            scenePoint = mapToItem(null, mouse.x, mouse.y)
            start = scenePoint
            const c = placed.canvas
            const p = c.mapFromItem(null, scenePoint.x, scenePoint.y)
            hold = Qt.point((p.x - c.width * placed.layerX / 100) / c.width,
                            (p.y - c.height * placed.layerY / 100) / c.width)
            moving = false
        }
        onPositionChanged: mouse => {
            scenePoint = mapToItem(null, mouse.x, mouse.y)
            if (!moving) {
                if (Math.abs(scenePoint.x - start.x) < 4 && Math.abs(scenePoint.y - start.y) < 4) return
                moving = true
                placed.editor.select(placed.layerId)
            }
            follow()
        }
        onReleased: {
            if (!moving) placed.editor.select(placed.layerId)
            moving = false
        }
        onCanceled: moving = false
        Connections {
            target: input.moving ? placed.canvas : null
            function onWidthChanged() { input.follow() }
            function onHeightChanged() { input.follow() }
            function onXChanged() { input.follow() }
            function onYChanged() { input.follow() }
        }
    }

    Rectangle {
        objectName: "storyLayerRemove"
        visible: placed.selected
        width: 22
        height: 22
        radius: 11
        x: parent.width - width / 2 - 2
        y: -height / 2 + 2
        color: "#F43F5E"
        AppIcon { anchors.centerIn: parent; name: "x"; size: 14; color: "white" }
        MouseArea {
            anchors.fill: parent
            anchors.margins: -4
            onClicked: placed.editor.remove(placed.layerId)
        }
    }
}
