import QtQuick
import Zelvo

// Every kind of poll in a bubble, and the new-poll form (a look at them).
Rectangle {
    id: gallery
    objectName: "pollGallery"
    color: Theme.chatBackground
    property string demo: "polls"

    readonly property var samples: [
        { mine: false, poll: { id: 1, question: "Куда едем летом?", total_voters: 0, options: [
            { id: 11, text: "Горы", votes: 0 }, { id: 12, text: "Море", votes: 0 }, { id: 13, text: "Дача", votes: 0 }] } },
        { mine: true, poll: { id: 2, question: "Что взять на пикник?", allows_multiple: true, voted: true, total_voters: 3,
            my_option_ids: [21, 23], options: [
            { id: 21, text: "Сыр", votes: 3 }, { id: 22, text: "Фрукты", votes: 1 }, { id: 23, text: "Лимонад", votes: 2 },
            { id: 24, text: "Мангал", votes: 0 }] } },
        { mine: false, poll: { id: 3, question: "Столица Австралии?", is_quiz: true, closed: true, voted: true, total_voters: 3,
            my_option_ids: [31], options: [
            { id: 31, text: "Сидней", votes: 1, is_correct: false }, { id: 32, text: "Канберра", votes: 2, is_correct: true },
            { id: 33, text: "Мельбурн", votes: 0, is_correct: false }] } },
        { mine: true, poll: { id: 4, question: "Опрос без голосов", closed: true, total_voters: 0, options: [
            { id: 41, text: "Да", votes: 0 }, { id: 42, text: "Нет", votes: 0 }] } }
    ]

    Flow {
        visible: gallery.demo === "polls"
        anchors.fill: parent
        anchors.margins: 20
        spacing: 16
        Repeater {
            model: gallery.samples
            Rectangle {
                required property var modelData
                width: pv.width + 24
                height: pv.implicitHeight + 20
                radius: 16
                color: modelData.mine ? Theme.bubbleOut : Theme.bubbleIn
                PollView {
                    id: pv
                    x: 12
                    y: 10
                    isMine: parent.modelData.mine
                    poll: parent.modelData.poll
                    maxWidth: 280
                }
            }
        }
    }
    Rectangle {
        visible: gallery.demo === "form"
        anchors.centerIn: parent
        width: 480
        height: parent.height - 40
        radius: Theme.sheetRadius
        color: Theme.surface
        CreatePollSheet {
            id: form
            anchors.fill: parent
            Component.onCompleted: {
                form.form.question = "Где встречаемся?"
                form.form.setOptionText(0, "У метро")
                form.form.addOption()
                form.form.setOptionText(2, "В кафе")
                form.form.isQuiz = true
                form.form.markCorrect(2)
                form.form.trySubmit()
            }
        }
    }
}
