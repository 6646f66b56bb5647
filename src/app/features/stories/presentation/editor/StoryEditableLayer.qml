import QtQuick
import Zelvo

// One layer on the editor's canvas: its look at the canvas scale inside a
// fixed 4 px margin, outlined and with a remove badge while selected. A tap
// selects it; a drag selects it and moves it, measured in canvas pixels so
// that a turned layer follows the pointer.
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
        objectName: "storyLayerInput"
        anchors.fill: parent
        preventStealing: true
        property point last
        property point start
        property bool moving: false
        onPressed: mouse => {
            last = mapToItem(placed.canvas, mouse.x, mouse.y)
            start = last
            moving = false
        }
        onPositionChanged: mouse => {
            const p = mapToItem(placed.canvas, mouse.x, mouse.y)
            if (!moving) {
                if (Math.abs(p.x - start.x) < 4 && Math.abs(p.y - start.y) < 4) return
                moving = true
                placed.editor.select(placed.layerId)
            }
            placed.editor.drag(placed.layerId, p.x - last.x, p.y - last.y, placed.canvas.width, placed.canvas.height)
            last = p
        }
        onReleased: {
            if (!moving) placed.editor.select(placed.layerId)
            moving = false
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
