import QtQuick
import QtQuick.Controls
import Zelvo

// One author's stories while the page is on screen: the story, a shade, the
// bars, the header and, for another author's story, the reply row. Taps in
// the left third go back, elsewhere forward; a long press, the reply field,
// the viewers sheet and the delete dialog hold the timer.
FocusScope {
    id: page
    property var group
    property StoryViewerState viewerState
    property bool wide: false
    readonly property alias player: player
    // The current bar's fill, animated from the player's timing.
    property real shownProgress: 0
    signal doneRequested()
    signal closeRequested()

    focus: true
    Keys.onPressed: event => { event.accepted = player.keyPressed(event.key, event.isAutoRepeat) }

    StoryGroupPlayer {
        id: player
        viewer: page.viewerState
        group: page.group
        onDone: page.doneRequested()
        onCloseRequested: page.closeRequested()
        onTimingChanged: page.syncBar()
    }

    function syncBar() {
        bar.stop()
        shownProgress = player.progress
        if (player.running && player.remainingMs > 0) {
            bar.from = player.progress
            bar.duration = player.remainingMs
            bar.start()
        }
    }
    function unfocusReply() {
        replyField.focus = false
        page.forceActiveFocus()
    }
    function openViewers() {
        const story = player.story
        if (!story) return
        player.holdWhileOpen(Overlays.showAppSheet(viewersSheet, { properties: { storyId: story.id } }), "viewers")
    }
    function askDelete() {
        player.confirmDeleteWith(Overlays.showDialog(deleteDialog, { maxWidth: 360 }))
    }

    Component.onCompleted: {
        syncBar()
        forceActiveFocus()
    }

    NumberAnimation {
        id: bar
        target: page
        property: "shownProgress"
        to: 1
    }

    // Under everything: taps and long presses that nothing above took.
    MouseArea {
        id: input
        objectName: "storyTapArea"
        anchors.fill: parent
        pressAndHoldInterval: 300
        property bool longPress: false
        property bool unfocusing: false
        onPressed: {
            longPress = false
            unfocusing = replyField.activeFocus
            if (unfocusing) page.unfocusReply()
        }
        onPressAndHold: {
            if (unfocusing) return
            longPress = true
            player.hold("press")
        }
        onReleased: mouse => {
            if (longPress) player.release("press")
            else if (!unfocusing) player.tapReleased(mouse.x, width)
            longPress = false
        }
        onCanceled: {
            if (longPress) player.release("press")
            longPress = false
        }
    }

    StoryContent {
        objectName: "storyPageContent"
        anchors.fill: parent
        story: player.story
    }

    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            GradientStop { position: 0; color: Qt.rgba(0, 0, 0, 0.45) }
            GradientStop { position: 0.2; color: "transparent" }
            GradientStop { position: 1; color: Qt.rgba(0, 0, 0, 0.45) }
        }
    }

    Column {
        id: chrome
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 10
        spacing: 10

        Row {
            id: bars
            objectName: "storyBars"
            width: parent.width
            spacing: 4
            Repeater {
                model: player.storyCount
                delegate: Rectangle {
                    required property int index
                    objectName: "storyBar_" + index
                    width: (bars.width - bars.spacing * (player.storyCount - 1)) / player.storyCount
                    height: 3
                    radius: 1.5
                    color: Qt.rgba(1, 1, 1, 0.3)
                    Rectangle {
                        objectName: "storyBarFill"
                        height: parent.height
                        radius: parent.radius
                        color: "white"
                        width: parent.width * (index < player.index ? 1 : index === player.index ? page.shownProgress : 0)
                    }
                }
            }
        }

        Row {
            width: parent.width
            spacing: 10
            AppAvatar {
                id: avatar
                anchors.verticalCenter: parent.verticalCenter
                width: 36
                height: 36
                radius: 18
                initials: player.user.initials
                avatarId: player.user.id
                avatarUrl: player.avatarUrl
            }
            Text {
                objectName: "storyViewerAuthor"
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - avatar.width - actions.width - 2 * parent.spacing
                textFormat: Text.PlainText
                elide: Text.ElideRight
                text: player.user.name
                font.pixelSize: 15
                font.weight: Font.DemiBold
                color: "white"
            }
            Row {
                id: actions
                anchors.verticalCenter: parent.verticalCenter
                StoryIconButton {
                    objectName: "storyViewers"
                    visible: player.own
                    iconName: "eye"
                    color: "white"
                    tooltip: player.viewsTooltip
                    onClicked: page.openViewers()
                }
                StoryIconButton {
                    objectName: "storyDelete"
                    visible: player.own
                    iconName: "trash"
                    color: "white"
                    tooltip: "Удалить"
                    onClicked: page.askDelete()
                }
                StoryIconButton {
                    objectName: "storyViewerClose"
                    iconName: "x"
                    color: "white"
                    tooltip: "Закрыть"
                    onClicked: page.closeRequested()
                }
            }
        }
    }

    Row {
        id: replyRow
        objectName: "storyReplyRow"
        visible: !player.own
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 12
        spacing: 8
        TextField {
            id: replyField
            objectName: "storyReplyField"
            InputBound { objectName: "storyReplyFieldBound"; target: replyField; limit: InputLimits.messageBody }
            width: parent.width - heart.width - parent.spacing
            height: 44
            leftPadding: 18
            rightPadding: 18
            placeholderText: "Ответить…"
            placeholderTextColor: Qt.rgba(1, 1, 1, 0.54)
            color: "white"
            font.pixelSize: 15
            background: Rectangle { radius: 24; color: Qt.rgba(1, 1, 1, 0.14) }
            onActiveFocusChanged: activeFocus ? player.hold("reply") : player.release("reply")
            onAccepted: {
                if (player.sendReply(text)) {
                    text = ""
                    page.unfocusReply()
                }
            }
        }
        StoryIconButton {
            id: heart
            objectName: "storyLike"
            anchors.verticalCenter: parent.verticalCenter
            size: 30
            iconSize: 24
            iconName: "heart"
            color: player.liked ? "#FF5252" : "white"
            onClicked: player.toggleLike()
        }
    }

    StoryArrowButton {
        objectName: "storyArrowPrev"
        visible: page.wide
        anchors.left: parent.left
        anchors.leftMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        iconName: "chevron-left"
        onClicked: player.prev()
    }
    StoryArrowButton {
        objectName: "storyArrowNext"
        visible: page.wide
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        iconName: "chevron-right"
        onClicked: player.next()
    }

    Component {
        id: viewersSheet
        StoryViewersSheet {}
    }
    Component {
        id: deleteDialog
        StoryDeleteDialog {}
    }
}
