import QtQuick
import QtQuick.Controls
import Zelvo

// The story editor: a 9:16 canvas of a photo, a video or a background with
// layers the user adds, selects, drags and edits; the panel of the selected
// layer (or of the background) below it; the tools at the bottom. All state
// lives in StoryEditorState and goes with the screen.
Rectangle {
    id: screen
    objectName: "CreateStoryScreen"
    readonly property alias editor: editor
    color: "black"
    implicitWidth: 400
    implicitHeight: 700

    StoryEditorState {
        id: editor
        // Only its own route, only while it is shown: it goes with the screen.
        onCloseRequested: Overlays.close(screen)
    }

    function pickSolidColor() {
        editor.chooseSolidColor(Overlays.showAppSheet(swatches, { properties: { title: "Цвет фона", colors: editor.swatches } }))
    }
    function pickGradient() {
        editor.chooseGradient(Overlays.showAppSheet(swatches, { properties: { title: "Первый цвет", colors: editor.swatches } }),
                              () => Overlays.showAppSheet(swatches, { properties: { title: "Второй цвет", colors: editor.swatches } }))
    }

    Component {
        id: swatches
        StorySwatchSheet {}
    }

    Item {
        id: header
        objectName: "storyEditorHeader"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: 56
        StoryIconButton {
            id: closeButton
            objectName: "storyEditorClose"
            anchors.left: parent.left
            anchors.leftMargin: 6
            anchors.verticalCenter: parent.verticalCenter
            iconName: "x"
            color: "white"
            tooltip: "Закрыть"
            onClicked: Overlays.close(screen)
        }
        Text {
            anchors.left: closeButton.right
            anchors.right: publishButton.left
            anchors.verticalCenter: parent.verticalCenter
            horizontalAlignment: Text.AlignHCenter
            text: "Новая история"
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.pixelSize: 15
            font.weight: Font.DemiBold
            color: "white"
        }
        AbstractButton {
            id: publishButton
            objectName: "storyPublish"
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            implicitHeight: 34
            implicitWidth: publishLabel.implicitWidth + 32
            enabled: !editor.publishing
            hoverEnabled: true
            text: editor.publishLabel
            onClicked: editor.publish()
            background: Rectangle {
                radius: height / 2
                color: publishButton.enabled ? Theme.primary : Qt.rgba(1, 1, 1, 0.2)
                Rectangle {
                    anchors.fill: parent
                    radius: parent.radius
                    color: "white"
                    opacity: publishButton.pressed ? 0.16 : publishButton.hovered ? 0.1 : 0
                }
            }
            contentItem: Text {
                id: publishLabel
                text: publishButton.text
                textFormat: Text.PlainText
                font.pixelSize: 13
                font.weight: Font.DemiBold
                color: "white"
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
        }
    }

    StoryEditorCanvas {
        id: canvas
        objectName: "storyEditorCanvas"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: header.bottom
        anchors.bottom: panel.top
        anchors.margins: 8
        editor: editor
    }

    StoryEditorPanel {
        id: panel
        objectName: "storyEditorPanel"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: tray.visible ? tray.top : tools.top
        editor: editor
        onPickSolidColor: screen.pickSolidColor()
        onPickGradient: screen.pickGradient()
    }

    AppListView {
        id: tray
        objectName: "storyEmojiTray"
        visible: editor.trayOpen
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: tools.top
        height: visible ? 52 : 0
        orientation: ListView.Horizontal
        clip: true
        leftMargin: 8
        rightMargin: 8
        model: editor.emojis
        delegate: AbstractButton {
            required property string modelData
            required property int index
            objectName: "storyEmoji_" + index
            width: 46
            height: 52
            hoverEnabled: true
            onClicked: editor.addEmoji(modelData)
            background: Rectangle { radius: 10; color: Qt.rgba(1, 1, 1, parent.hovered ? 0.12 : 0) }
            contentItem: Text {
                text: parent.modelData
                textFormat: Text.PlainText
                font.pixelSize: 28
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
        }
    }

    Item {
        id: tools
        objectName: "storyTools"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: chips.height + 20
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            height: 1
            color: Qt.rgba(1, 1, 1, 0.12)
        }
        Column {
            id: chips
            objectName: "storyToolLines"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.margins: 10
            y: 10
            spacing: 8
            Repeater {
                // Lines that fit, each centred; the chips read here so that the
                // lines follow them (an unused operand is compiled away).
                model: editor.tools.length > 0 ? editor.toolLines(chips.width) : []
                delegate: Row {
                    required property var modelData
                    anchors.horizontalCenter: parent.horizontalCenter
                    spacing: 8
                    Repeater {
                        model: parent.modelData
                        delegate: StoryToolChip {
                            required property var modelData
                            objectName: "storyTool_" + modelData.key
                            text: modelData.label
                            active: modelData.active
                            onClicked: editor.runTool(modelData.key)
                        }
                    }
                }
            }
        }
    }
}
