import QtQuick
import QtQuick.Controls
import Zelvo

// Between the canvas and the tools: the selected layer's controls and
// "Удалить слой", or, with nothing selected, the background's choices.
Item {
    id: panel
    property StoryEditorState editor
    readonly property var chosen: editor.selected
    signal pickSolidColor()
    signal pickGradient()

    implicitHeight: content.implicitHeight + 16
    height: implicitHeight

    Loader {
        id: content
        anchors.horizontalCenter: parent.horizontalCenter
        y: 8
        width: Math.min(panel.width - 24, 460)
        // Kept while the same type stays selected: the fields keep the caret.
        sourceComponent: {
            switch (panel.editor.selectedType) {
            case "text": return textControls
            case "emoji": return emojiControls
            case "link": return linkControls
            case "mention": return mentionControls
            case "poll": return pollControls
            default: return backgroundPanel
            }
        }
    }

    component RemoveLayer: AbstractButton {
        objectName: "storyRemoveLayer"
        anchors.horizontalCenter: parent.horizontalCenter
        implicitHeight: 32
        implicitWidth: removeText.implicitWidth + 24
        hoverEnabled: true
        onClicked: panel.editor.remove(panel.editor.selectedId)
        background: Rectangle { radius: 8; color: Qt.rgba(1, 1, 1, parent.hovered ? 0.08 : 0) }
        contentItem: Text {
            id: removeText
            text: "Удалить слой"
            textFormat: Text.PlainText
            font.pixelSize: 13
            font.weight: Font.DemiBold
            color: "#F43F5E"
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
    }

    component ColourDots: Row {
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 10
        Repeater {
            model: panel.editor.palette
            delegate: Rectangle {
                required property var modelData
                objectName: "storyColour_" + modelData.name
                width: 24
                height: 24
                radius: 12
                color: modelData.color
                border.width: 2
                border.color: panel.chosen && panel.chosen.color === modelData.name ? "white" : Qt.rgba(1, 1, 1, 0.25)
                MouseArea { anchors.fill: parent; onClicked: panel.editor.setColor(parent.modelData.name) }
            }
        }
    }

    Component {
        id: textControls
        Column {
            spacing: 8
            StoryDarkField {
                objectName: "storyTextField"
                width: parent.width
                value: panel.chosen ? panel.chosen.text : ""
                hint: "Текст"
                maximum: 200
                onEdited: text => panel.editor.setText(text)
            }
            ColourDots {}
            StorySliderRow {
                objectName: "storyTextSize"
                width: parent.width
                label: "Аа"
                from: 16
                to: 80
                value: panel.chosen ? panel.chosen.size : 28
                onMoved: v => panel.editor.setSize(v)
            }
            StorySliderRow {
                objectName: "storyTextRotate"
                width: parent.width
                label: "↻"
                from: -45
                to: 45
                value: panel.chosen ? panel.chosen.rotate : 0
                onMoved: v => panel.editor.setRotate(v)
            }
            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 8
                StoryToolChip {
                    objectName: "storyFontChip"
                    text: panel.editor.fontLabel
                    onClicked: panel.editor.cycleFont()
                }
                StoryToolChip {
                    objectName: "storyHighlightChip"
                    text: "Подложка"
                    active: panel.chosen ? panel.chosen.highlight : false
                    onClicked: panel.editor.toggleHighlight()
                }
            }
            RemoveLayer {}
        }
    }

    Component {
        id: emojiControls
        Column {
            spacing: 8
            StorySliderRow {
                objectName: "storyEmojiSize"
                width: parent.width
                label: "😊"
                from: 32
                to: 160
                value: panel.chosen ? panel.chosen.size : 56
                onMoved: v => panel.editor.setSize(v)
            }
            StorySliderRow {
                objectName: "storyEmojiRotate"
                width: parent.width
                label: "↻"
                from: -45
                to: 45
                value: panel.chosen ? panel.chosen.rotate : 0
                onMoved: v => panel.editor.setRotate(v)
            }
            RemoveLayer {}
        }
    }

    Component {
        id: linkControls
        Column {
            spacing: 8
            StoryDarkField {
                objectName: "storyLinkUrl"
                width: parent.width
                value: panel.chosen ? panel.chosen.url : ""
                hint: "https://…"
                onEdited: text => panel.editor.setUrl(text)
            }
            StoryDarkField {
                objectName: "storyLinkLabel"
                width: parent.width
                value: panel.chosen ? panel.chosen.label : ""
                hint: "Подпись кнопки"
                maximum: 40
                onEdited: text => panel.editor.setLabel(text)
            }
            RemoveLayer {}
        }
    }

    Component {
        id: mentionControls
        Column {
            spacing: 8
            StoryDarkField {
                objectName: "storyMentionField"
                width: parent.width
                value: panel.chosen ? panel.chosen.username : ""
                hint: "username"
                prefix: "@"
                maximum: 32
                onEdited: text => panel.editor.setUsername(text)
            }
            RemoveLayer {}
        }
    }

    Component {
        id: pollControls
        Column {
            spacing: 8
            StoryDarkField {
                objectName: "storyPollQuestion"
                width: parent.width
                value: panel.chosen ? panel.chosen.question : ""
                hint: "Вопрос"
                maximum: 100
                onEdited: text => panel.editor.setQuestion(text)
            }
            Repeater {
                // By count: typing into an option keeps its row.
                model: panel.chosen ? panel.chosen.options.length : 0
                delegate: Row {
                    id: optionRow
                    required property int index
                    width: parent.width
                    spacing: 6
                    StoryDarkField {
                        objectName: "storyPollOption_" + optionRow.index
                        width: parent.width - (removeOption.visible ? removeOption.width + parent.spacing : 0)
                        value: panel.chosen && optionRow.index < panel.chosen.options.length
                               ? panel.chosen.options[optionRow.index] : ""
                        hint: "Вариант"
                        maximum: 40
                        onEdited: text => panel.editor.setOption(optionRow.index, text)
                    }
                    StoryIconButton {
                        id: removeOption
                        objectName: "storyPollRemove_" + optionRow.index
                        visible: panel.editor.canRemoveOption
                        anchors.verticalCenter: parent.verticalCenter
                        size: 32
                        iconSize: 18
                        iconName: "x"
                        color: "white"
                        onClicked: panel.editor.removeOption(optionRow.index)
                    }
                }
            }
            AbstractButton {
                objectName: "storyPollAdd"
                visible: panel.editor.canAddOption
                anchors.horizontalCenter: parent.horizontalCenter
                implicitHeight: 30
                implicitWidth: addText.implicitWidth + 24
                hoverEnabled: true
                onClicked: panel.editor.addOption()
                background: Rectangle { radius: 8; color: Qt.rgba(1, 1, 1, parent.hovered ? 0.08 : 0) }
                contentItem: Text {
                    id: addText
                    text: "+ Вариант"
                    textFormat: Text.PlainText
                    font.pixelSize: 13
                    font.weight: Font.DemiBold
                    color: "white"
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
            }
            RemoveLayer {}
        }
    }

    Component {
        id: backgroundPanel
        Column {
            spacing: 8
            Flickable {
                objectName: "storyBackgroundRow"
                width: parent.width
                height: 40
                contentWidth: dots.implicitWidth
                flickableDirection: Flickable.HorizontalFlick
                boundsBehavior: Flickable.StopAtBounds
                clip: true
                Row {
                    id: dots
                    anchors.verticalCenter: parent.verticalCenter
                    x: Math.max(0, (parent.parent.width - implicitWidth) / 2)
                    spacing: 10
                    Repeater {
                        model: panel.editor.backgroundDots
                        delegate: StoryBackgroundDot {
                            required property var modelData
                            objectName: "storyBackgroundDot_" + modelData.key
                            colors: modelData.colors
                            selected: modelData.selected
                            onTapped: {
                                if (modelData.key === "solid") panel.pickSolidColor()
                                else if (modelData.key === "gradient") panel.pickGradient()
                                else panel.editor.background = modelData.key
                            }
                        }
                    }
                }
            }
            Text {
                objectName: "storyBackgroundHint"
                visible: !panel.editor.hasMedia
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Перетаскивайте слои по канвасу"
                textFormat: Text.PlainText
                font.pixelSize: 12
                color: Qt.rgba(1, 1, 1, 0.5)
            }
        }
    }
}
