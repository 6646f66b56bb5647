import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zelvo

// The input area under a conversation: the editing or reply bar, the
// mention suggestions and the input row. Every decision is the state's;
// this file lays out and forwards the field's changes and keys.
Rectangle {
    id: root
    objectName: "messageComposer"
    property var conversationId: 0
    readonly property alias composerState: composerState
    // A message went out: the screen scrolls to the newest one.
    signal sent()

    color: Theme.surface
    implicitHeight: content.implicitHeight + 2

    ComposerState {
        id: composerState
        conversationId: Number(root.conversationId)
        attachAnchor: attachButton
        onTextSet: field.apply()
        onFocusRequested: field.forceActiveFocus()
        onFocusDropRequested: field.focus = false
        onSent: root.sent()
        onStickerSheetRequested: Overlays.showAppSheet("StickerPickerSheet", { isScrollControlled: true, properties: { conversationId: root.conversationId } })
        onPollSheetRequested: Overlays.showAppSheet("CreatePollSheet", { isScrollControlled: true }, function (poll) {
            if (poll)
                composerState.submitPoll(poll.question, poll.options, poll.allowsMultiple, poll.isQuiz, poll.correctOption)
        })
    }

    // Pastes, drops and commits are cut to the body's limit before the field
    // lays them out.
    InputBound {
        objectName: "composerBound"
        target: field
        limit: composerState.bodyLimit
    }

    Rectangle {
        anchors.top: parent.top
        width: parent.width
        height: 2
        color: Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, 0.55)
    }

    ColumnLayout {
        id: content
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        spacing: 0

        ComposerBar {
            objectName: "editingBar"
            visible: composerState.editing
            Layout.fillWidth: true
            iconName: "edit"
            title: composerState.barTitle
            text: composerState.barText
            onCancelled: composerState.cancelEdit()
        }
        ComposerBar {
            objectName: "replyBar"
            visible: composerState.replying
            Layout.fillWidth: true
            iconName: "reply"
            title: composerState.barTitle
            text: composerState.barText
            onCancelled: composerState.cancelReply()
        }
        ComposerSuggestions {
            visible: composerState.candidates.count > 0
            Layout.fillWidth: true
            Layout.preferredHeight: 44
            composerState: composerState
            onChosen: (index) => composerState.applyMention(index)
        }

        RowLayout {
            objectName: "composerInputRow"
            Layout.fillWidth: true
            Layout.leftMargin: 8
            Layout.rightMargin: 8
            Layout.topMargin: 6
            Layout.bottomMargin: 6
            spacing: 4

            ComposerButton {
                id: attachButton
                objectName: "attachButton"
                Layout.alignment: Qt.AlignBottom
                iconName: "plus"
                tooltip: "Прикрепить"
                enabled: composerState.attachEnabled
                onClicked: composerState.openAttachMenu()
            }

            ScrollView {
                id: fieldScroll
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignBottom
                // One to five lines, then the field scrolls.
                Layout.preferredHeight: Math.max(40, Math.min(field.implicitHeight, field.fiveLines))
                ScrollBar.horizontal.policy: ScrollBar.AlwaysOff

                TextArea {
                    id: field
                    objectName: "composerField"
                    property bool applying: false
                    readonly property real fiveLines: 5 * font.pixelSize * 1.35 + topPadding + bottomPadding
                    placeholderText: composerState.hint
                    placeholderTextColor: Theme.textSecondary
                    textFormat: TextEdit.PlainText
                    wrapMode: TextEdit.Wrap
                    font.pixelSize: 15
                    color: Theme.onSurface
                    selectionColor: Theme.primary
                    topPadding: 10
                    bottomPadding: 10
                    leftPadding: 6
                    rightPadding: 6
                    background: null

                    function report() {
                        if (!applying)
                            composerState.changed(text, cursorPosition, selectionStart, selectionEnd)
                    }
                    function apply() {
                        applying = true
                        if (text !== composerState.text)
                            text = composerState.text
                        cursorPosition = composerState.caret
                        applying = false
                        report()
                    }

                    onTextChanged: report()
                    onCursorPositionChanged: report()
                    onSelectionStartChanged: report()
                    onSelectionEndChanged: report()
                    Keys.onPressed: (event) => {
                        if (composerState.handleKey(event.key, event.modifiers))
                            event.accepted = true
                    }
                    Component.onCompleted: apply()
                }
            }

            ComposerButton {
                objectName: "stickerButton"
                Layout.alignment: Qt.AlignBottom
                iconName: "smile"
                tooltip: "Стикеры"
                enabled: composerState.attachEnabled
                onClicked: composerState.openStickers()
            }

            // The action slot: spinner, save or send, cross-faded.
            Item {
                objectName: "composerActionSlot"
                Layout.alignment: Qt.AlignBottom
                Layout.preferredWidth: 40
                Layout.preferredHeight: 40

                component Slot: Item {
                    property bool shown: false
                    anchors.fill: parent
                    visible: opacity > 0
                    opacity: shown ? 1 : 0
                    scale: shown ? 1 : 0.6
                    Behavior on opacity { NumberAnimation { duration: 160; easing.type: shown ? Easing.OutCubic : Easing.InCubic } }
                    Behavior on scale { NumberAnimation { duration: 160; easing.type: shown ? Easing.OutCubic : Easing.InCubic } }
                }

                Slot {
                    shown: composerState.action === "spinner"
                    BusyIndicator {
                        objectName: "composerSpinner"
                        anchors.fill: parent
                        running: parent.shown
                    }
                }
                Slot {
                    shown: composerState.action === "save"
                    ComposerButton {
                        objectName: "saveButton"
                        anchors.fill: parent
                        iconName: "check"
                        tooltip: "Сохранить"
                        accent: true
                        onClicked: composerState.submitEdit()
                    }
                }
                Slot {
                    shown: composerState.action === "send"
                    ComposerButton {
                        objectName: "sendButton"
                        anchors.fill: parent
                        iconName: "send"
                        tooltip: "Отправить"
                        accent: true
                        enabled: composerState.canSend
                        onClicked: composerState.send()
                    }
                }
            }
        }
    }
}
