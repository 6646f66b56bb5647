import QtQuick
import QtQuick.Controls
import Zelvo

// A poll inside a message bubble: the question, the kind line, one option
// row per shown option ("Ещё N вариантов" shows more) and the voters line.
// A tap on an open poll's option votes through the conversation's feed; the
// feed's new copy of the message redraws it.
Column {
    id: root
    objectName: "pollView"
    property var conversationId
    property double messageId: 0
    property bool isMine: false
    // A Poll value to show instead of the feed's (galleries, tests).
    property var poll
    readonly property color ink: isMine ? Theme.bubbleOutText : Theme.bubbleInText
    readonly property alias model: viewModel

    // The room the bubble gives; the view keeps within 220..300.
    property real maxWidth: 300
    width: Math.max(220, Math.min(300, maxWidth))
    spacing: 0

    PollViewModel {
        id: viewModel
        barColor: Theme.primary
        feed: root.poll === undefined && root.conversationId ? Conversations.feed(root.conversationId) : null
        messageId: root.messageId
        poll: root.poll
    }

    Text {
        objectName: "pollQuestion"
        width: root.width
        textFormat: Text.PlainText
        text: viewModel.question
        wrapMode: Text.Wrap
        font.pointSize: 15.5 * 0.75
        font.weight: Font.DemiBold
        color: root.ink
    }
    Item { width: 1; height: 2 }
    Text {
        objectName: "pollKind"
        width: root.width
        textFormat: Text.PlainText
        text: viewModel.kindLine
        font.pixelSize: 12
        color: root.ink
        opacity: 0.65
    }
    Item { width: 1; height: 8 }
    Column {
        width: root.width
        spacing: 6
        Repeater {
            model: viewModel.options
            PollOptionRow {
                required property var model
                width: root.width
                optionId: model.optionId
                optionText: model.text
                chosen: model.chosen
                showsBar: model.showsBar
                barFraction: model.barFraction
                resultColor: model.resultColor
                percent: model.percent
                tappable: model.tappable
                ink: root.ink
                onClicked: viewModel.vote(optionId)
            }
        }
        AbstractButton {
            id: more
            objectName: "pollMore"
            visible: viewModel.moreLabel.length > 0
            width: root.width
            implicitHeight: 32
            hoverEnabled: true
            onClicked: viewModel.showMore()
            contentItem: Text {
                textFormat: Text.PlainText
                text: viewModel.moreLabel
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                font.pixelSize: 13
                font.weight: Font.DemiBold
                color: root.ink
                opacity: more.hovered ? 1 : 0.8
            }
        }
    }
    Item { width: 1; height: 4 }
    Text {
        objectName: "pollFooter"
        width: root.width
        textFormat: Text.PlainText
        text: viewModel.footer
        font.pixelSize: 12
        color: root.ink
        opacity: 0.65
    }
}
