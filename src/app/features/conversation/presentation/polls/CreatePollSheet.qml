import QtQuick
import QtQuick.Controls
import Zelvo

// The new-poll sheet: question, 2 to 10 options, the multiple-choice and
// quiz switches and "Создать опрос". A valid submit closes the sheet with the
// poll (a PollForm map), so the opener's callback runs after it has closed.
Item {
    id: sheet
    objectName: "createPollSheet"
    readonly property alias form: pollForm

    implicitWidth: 480
    implicitHeight: Math.min(column.implicitHeight + 24, (Window.window ? Window.window.height : 700) * 0.9)

    PollForm { id: pollForm }

    component PollSwitch: Switch {
        id: toggle
        opacity: enabled ? 1 : 0.45
        indicator: Rectangle {
            x: toggle.width - width
            anchors.verticalCenter: parent.verticalCenter
            width: 40
            height: 22
            radius: 11
            color: toggle.checked ? Theme.primary : Theme.inputFill
            border.width: toggle.checked ? 0 : 1
            border.color: Theme.inputOutline
            Rectangle {
                x: toggle.checked ? parent.width - width - 3 : 3
                anchors.verticalCenter: parent.verticalCenter
                width: 16
                height: 16
                radius: 8
                color: toggle.checked ? Theme.onPrimary : Theme.textSecondary
            }
        }
        contentItem: Text {
            textFormat: Text.PlainText
            text: toggle.text
            rightPadding: 48
            verticalAlignment: Text.AlignVCenter
            font.pixelSize: 14
            color: Theme.onSurface
        }
    }

    function submit() {
        var poll = pollForm.trySubmit()
        if (poll === undefined)
            return
        Overlays.close(sheet, poll)
    }

    Flickable {
        id: flick
        anchors.fill: parent
        contentHeight: column.implicitHeight + 24
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: AppScrollBar {}

        Column {
            id: column
            x: 16
            y: 8
            width: flick.width - 32
            spacing: 10

            Text {
                textFormat: Text.PlainText
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: "Новый опрос"
                font.pixelSize: 16
                font.weight: Font.DemiBold
                color: Theme.onSurface
            }
            AppTextField {
                id: questionField
                objectName: "pollQuestionField"
                width: parent.width
                hint: "Вопрос"
                inputMethodHints: Qt.ImhNone
                onTextChanged: pollForm.question = text
            }
            Repeater {
                id: optionRows
                model: pollForm
                delegate: Row {
                    id: optionRow
                    required property int index
                    required property string hint
                    required property bool marked
                    required property string text
                    objectName: "pollOptionRow_" + index
                    width: column.width
                    spacing: 4
                    AppIconButton {
                        objectName: "pollMarkButton_" + optionRow.index
                        visible: pollForm.isQuiz
                        anchors.verticalCenter: parent.verticalCenter
                        iconName: optionRow.marked ? "circle-dot" : "circle"
                        color: optionRow.marked ? Theme.primary : undefined
                        tooltip: "Правильный вариант"
                        onClicked: pollForm.markCorrect(optionRow.index)
                    }
                    AppTextField {
                        objectName: "pollOptionField_" + optionRow.index
                        width: optionRow.width - (pollForm.isQuiz ? 44 : 0) - (pollForm.canRemove ? 40 : 0)
                        hint: optionRow.hint
                        text: optionRow.text
                        onTextEdited: pollForm.setOptionText(optionRow.index, text)
                    }
                    AppIconButton {
                        objectName: "pollRemoveButton_" + optionRow.index
                        visible: pollForm.canRemove
                        anchors.verticalCenter: parent.verticalCenter
                        iconName: "x"
                        size: 36
                        iconSize: 20
                        onClicked: pollForm.removeOption(optionRow.index)
                    }
                }
            }
            AbstractButton {
                id: addButton
                objectName: "pollAddOption"
                visible: pollForm.canAdd
                hoverEnabled: true
                implicitHeight: 36
                implicitWidth: addRow.implicitWidth + 16
                onClicked: pollForm.addOption()
                background: Rectangle {
                    radius: 8
                    color: addButton.hovered ? Theme.hover : "transparent"
                }
                contentItem: Item {
                    Row {
                        id: addRow
                        anchors.centerIn: parent
                        spacing: 6
                        AppIcon { name: "plus"; size: 18; color: Theme.primary; anchors.verticalCenter: parent.verticalCenter }
                        Text {
                            textFormat: Text.PlainText
                            text: "Добавить вариант"
                            color: Theme.primary
                            font.pixelSize: 14
                            font.weight: Font.DemiBold
                            anchors.verticalCenter: parent.verticalCenter
                        }
                    }
                }
            }
            PollSwitch {
                id: multipleSwitch
                objectName: "pollMultipleSwitch"
                width: parent.width
                text: "Несколько вариантов"
                enabled: !pollForm.isQuiz
                checked: pollForm.allowsMultiple
                onToggled: pollForm.allowsMultiple = checked
            }
            PollSwitch {
                id: quizSwitch
                objectName: "pollQuizSwitch"
                width: parent.width
                text: "Викторина (с правильным ответом)"
                checked: pollForm.isQuiz
                onToggled: pollForm.isQuiz = checked
            }
            Text {
                objectName: "pollFormError"
                visible: pollForm.errorText.length > 0
                width: parent.width
                textFormat: Text.PlainText
                text: pollForm.errorText
                wrapMode: Text.Wrap
                color: Theme.error
                font.pixelSize: 13
            }
            AppButton {
                objectName: "pollSubmit"
                width: parent.width
                text: "Создать опрос"
                onClicked: sheet.submit()
            }
        }
    }
}
