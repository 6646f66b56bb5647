import QtQuick
import QtQuick.Controls
import Zelvo

// The conversation feed: the newest message at the bottom, older ones above,
// built lazily by index (only the visible rows and a small margin live). It
// tells the screen state which rows are visible and scrolls or jumps when
// the state asks.
Item {
    id: root
    objectName: "messageListArea"
    property ConversationScreenState screenState
    readonly property alias listView: list
    readonly property bool scrolling: scrollAnimation.running
    // What a row kept aside for reuse shows: every value defined, nothing drawn.
    readonly property var blankEntry: root.screenState && root.screenState.model ? root.screenState.model.blank : ({ kind: "" })

    EmptyState {
        objectName: "feedEmpty"
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 320)
        visible: root.screenState && root.screenState.feedEmpty
        iconName: "message"
        title: "Здесь пока пусто"
        subtitle: "Напишите первое сообщение"
    }

    AppListView {
        id: list
        objectName: "messageList"
        anchors.fill: parent
        visible: !(root.screenState && root.screenState.feedEmpty)
        verticalLayoutDirection: ListView.BottomToTop
        topMargin: 8
        bottomMargin: 8
        cacheBuffer: 240
        // Rows leaving the view are kept and refilled from the next row's roles:
        // building a bubble costs far more than rebinding one.
        reuseItems: true
        boundsBehavior: Flickable.StopAtBounds
        model: root.screenState ? root.screenState.model : null

        onContentYChanged: {
            root.schedulePositions()
            // Every scroll, the user's or a jump's, decides whether the view
            // rests on the newest; its own corrections and the animation
            // towards the newest do not. Nor do the moves the view makes while
            // it takes a new size (a chat chosen again in a wider window, the
            // composer growing): they leave it where the old size put it, and
            // resting, it settles on the newest again.
            if (root.correcting || scrollAnimation.running)
                return
            if (!list.moving && root.resizing())
                root.keepResting()
            else
                root.restingAtNewest = root.atNewest()
        }
        onHeightChanged: { root.resizing(); root.schedulePositions(); root.missedCorrections = 0; root.keepResting() }
        onWidthChanged: { root.resizing(); root.missedCorrections = 0; root.keepResting() }
        onCountChanged: { root.schedulePositions(); root.missedCorrections = 0; root.keepResting() }
        onContentHeightChanged: root.keepResting()
        onMovementStarted: { scrollAnimation.stop(); wheel.stop() }
        onMovementEnded: root.restingAtNewest = root.atNewest()
        ScrollBar.vertical: AppScrollBar { busy: wheel.running }

        WheelStepper {
            id: wheel
            view: list
            onStepped: scrollAnimation.stop()
            onRunningChanged: if (!running) root.keepResting()
        }

        delegate: Item {
            id: rowItem
            // Read by the visible-rows report.
            readonly property int feedIndex: index
            // Kept by the view for a later row; not shown and not reported.
            property bool pooled: false
            // The row's values, all defined, taken in one step when the row is
            // given its message. While it is kept aside it holds them as they
            // were: a row that changed its height there would make the view lay
            // out again on every frame.
            property var entry: root.blankEntry
            readonly property var given: pooled || !root.screenState ? null : model.entry
            onGivenChanged: if (given) entry = given
            // What the row is made as; kept while it is aside, so that taking it
            // back for a row of the same kind rebuilds nothing.
            property string rowKind: ""
            // Once the row has shown a message it keeps its bubble, hidden while
            // it shows the loading row or a system chip: a bubble costs far more
            // to build than to hide, and every page loaded shows the loading row.
            property bool madeMessage: false
            // Set, not bound: the row's height follows it, and a binding would
            // loop through the view taking rows aside while it lays out.
            property bool separated: false
            function take() {
                if (pooled)
                    return
                rowKind = entry.kind
                if (rowKind === "message")
                    madeMessage = true
                separated = entry.kind !== "loading" && entry.showSeparator === true
            }
            onEntryChanged: take()
            Component.onCompleted: {
                take()
                root.schedulePositions()
            }
            width: ListView.view.width
            // Never zero while the row lays out, or the view would build every row to fill itself.
            height: Math.max(32, column.implicitHeight)
            ListView.onPooled: {
                pooled = true
                if (bubbleRow.item)
                    bubbleRow.item.pool()
            }
            ListView.onReused: {
                pooled = false
                if (bubbleRow.item && rowKind === "message")
                    bubbleRow.item.reuse()
                root.schedulePositions()
            }

            Column {
                id: column
                width: parent.width

                // Made only for the rows that start a day.
                Loader {
                    width: parent.width
                    active: rowItem.separated
                    visible: active
                    sourceComponent: DaySeparator {
                        label: rowItem.entry.dayLabel
                    }
                }

                Loader {
                    id: bubbleRow
                    width: parent.width
                    active: rowItem.madeMessage
                    visible: rowItem.rowKind === "message"
                    sourceComponent: messageRow
                }
                Loader {
                    width: parent.width
                    active: rowItem.rowKind === "loading" || rowItem.rowKind === "system"
                    visible: active
                    sourceComponent: rowItem.rowKind === "loading" ? loadingRow : systemRow
                }
            }

            Component {
                id: loadingRow
                Item {
                    objectName: "feedLoadingMore"
                    height: 22 + 24
                    // Spins only while it shows: a spinner kept aside or scrolled
                    // past would keep the window drawing.
                    BusyIndicator {
                        anchors.centerIn: parent
                        width: 22
                        height: 22
                        running: !rowItem.pooled && rowItem.visible
                    }
                }
            }
            Component {
                id: systemRow
                SystemChip {
                    text: rowItem.entry.systemText
                    iconName: rowItem.entry.systemIcon
                    missed: rowItem.entry.systemMissed
                    turned: rowItem.entry.systemTurned
                    pinnedTarget: rowItem.entry.pinnedTarget
                    onJump: (messageId) => { if (root.screenState) root.screenState.startJumpTo(messageId) }
                }
            }
            Component {
                id: messageRow
                // The newest message slides in when its view is created at the bottom.
                Item {
                    id: entrance
                    // Set once per row it shows, not bound: a row that becomes the
                    // newest later (the one below deleted) stays drawn.
                    property real t: 1
                    height: bubble.implicitHeight + 4
                    function enter() {
                        appear.stop()
                        t = 1
                        if (rowItem.feedIndex === 0)
                            appear.start()
                    }
                    function pool() {
                        appear.stop()
                        t = 1
                        bubble.pool()
                    }
                    function reuse() {
                        bubble.reuse()
                        enter()
                    }
                    Component.onCompleted: enter()
                    NumberAnimation {
                        id: appear
                        target: entrance
                        property: "t"
                        from: 0
                        to: 1
                        duration: 220
                        easing.type: Easing.OutCubic
                    }
                    MessageBubble {
                        id: bubble
                        x: 12
                        y: 2 + (1 - entrance.t) * 10
                        width: parent.width - 24
                        opacity: entrance.t
                        row: rowItem.entry
                        screenState: root.screenState
                    }
                }
            }
        }
    }

    // Resting on the newest message: a deletion, an edit or an arriving chip
    // changes the rows' heights, and the view keeps the newest on the bottom
    // edge instead of leaving it where the old layout put it.
    property bool restingAtNewest: true
    property bool correcting: false
    // The size the view has settled at: a change of size is taken in one
    // step of the event loop, and the scrolls seen meanwhile are the view's.
    property size settledSize: Qt.size(-1, -1)
    Timer {
        id: settleTimer
        interval: 0
        onTriggered: root.settledSize = Qt.size(list.width, list.height)
    }
    function resizing() {
        if (list.width === settledSize.width && list.height === settledSize.height)
            return false
        if (!settleTimer.running)
            settleTimer.start()
        return true
    }
    function atNewest() {
        const maxY = list.originY + list.contentHeight + list.bottomMargin - list.height
        return list.contentY >= maxY - 2
    }
    function keepResting() {
        if (restingAtNewest && !scrollAnimation.running && !wheel.running && !list.moving)
            restTimer.restart()
    }
    // Once the layout has settled; a timer, not a deferred call, so that
    // nothing runs on a feed already destroyed (another chat selected).
    Timer {
        id: restTimer
        interval: 0
        onTriggered: root.restAtNewest()
    }
    // Corrections since the rows last changed: the view's own height
    // estimates move it after each one, and chasing them would draw every
    // frame while nothing changes.
    property int missedCorrections: 0
    Connections {
        target: list.model
        function onDataChanged() { root.missedCorrections = 0 }
        function onRowsInserted() { root.missedCorrections = 0 }
        function onRowsRemoved() { root.missedCorrections = 0 }
        function onModelReset() { root.missedCorrections = 0 }
    }
    function restAtNewest() {
        if (!restingAtNewest || scrollAnimation.running || wheel.running || list.moving || list.count === 0
                || atNewest() || missedCorrections >= 3)
            return
        ++missedCorrections
        correcting = true
        list.positionViewAtBeginning()
        correcting = false
    }

    // The visible rows go to the state once per frame at most.
    property bool positionsPending: false
    function schedulePositions() {
        if (positionsPending)
            return
        positionsPending = true
        Qt.callLater(reportPositions)
    }
    function reportPositions() {
        positionsPending = false
        if (!root.screenState)
            return
        let lowest = -1
        let highest = -1
        const kids = list.contentItem.children
        const top = list.contentY
        const bottom = list.contentY + list.height
        for (let i = 0; i < kids.length; ++i) {
            const k = kids[i]
            if (k.feedIndex === undefined || k.pooled || k.rowKind === "loading" || !k.visible)
                continue
            if (k.y + k.height <= top || k.y >= bottom)
                continue
            if (lowest < 0 || k.feedIndex < lowest)
                lowest = k.feedIndex
            if (k.feedIndex > highest)
                highest = k.feedIndex
        }
        if (lowest < 0)
            root.screenState.positionsCleared()
        else
            root.screenState.positionsChanged(lowest, highest)
    }

    NumberAnimation {
        id: scrollAnimation
        target: list
        property: "contentY"
        duration: 220
        // Ease-out: cubic Bézier (0, 0) (0.58, 1).
        easing.type: Easing.BezierSpline
        easing.bezierCurve: [0.0, 0.0, 0.58, 1.0, 1.0, 1.0]
        // Rows that grew while it ran moved the newest: settle on it again.
        onFinished: {
            root.restingAtNewest = true
            root.keepResting()
        }
    }

    // The newest message onto the bottom edge, animated.
    function scrollToLatest() {
        if (list.count === 0)
            return
        scrollAnimation.stop()
        wheel.stop()
        restingAtNewest = true
        const from = list.contentY
        list.positionViewAtBeginning()
        const to = list.contentY
        if (Math.abs(to - from) < 0.5)
            return
        list.contentY = from
        scrollAnimation.from = from
        scrollAnimation.to = to
        scrollAnimation.start()
    }

    // The row's bottom edge at `alignment` of the height above the bottom
    // edge, but never its top above the top edge: a row taller than that
    // shows from its top. The rows around it are built and grow after the
    // jump (pictures, reactions, the composer coming back): for a moment the
    // target is placed again on every change, until the user scrolls.
    property double jumpId: 0
    property real jumpAlignment: 0
    Timer {
        id: jumpSettle
        interval: 1200
        onTriggered: root.jumpId = 0
    }
    Connections {
        target: list
        function onContentHeightChanged() { root.placeJump() }
        function onHeightChanged() { root.placeJump() }
        function onMovementStarted() { jumpSettle.stop(); root.jumpId = 0 }
    }
    function jumpToIndex(index, alignment) {
        if (index < 0 || index >= list.count)
            return
        scrollAnimation.stop()
        wheel.stop()
        list.positionViewAtIndex(index, ListView.Beginning)
        const item = list.itemAtIndex(index)
        jumpId = item && item.entry ? Number(item.entry.messageId) || 0 : 0
        jumpAlignment = alignment
        if (jumpId > 0)
            jumpSettle.restart()
        placeAt(index, alignment)
    }
    function placeJump() {
        if (jumpId <= 0 || !jumpSettle.running || list.moving || !root.screenState)
            return
        const index = root.screenState.model.indexOfId(jumpId)
        if (index < 0)
            return
        // Its row may not be built after a change of size.
        if (!list.itemAtIndex(index))
            list.positionViewAtIndex(index, ListView.Beginning)
        placeAt(index, jumpAlignment)
    }
    function placeAt(index, alignment) {
        const item = list.itemAtIndex(index)
        if (item) {
            const wantBottom = list.contentY + list.height * (1 - alignment)
            let y = list.contentY + (item.y + item.height - wantBottom)
            y = Math.min(y, item.y - list.topMargin)
            const minY = list.originY - list.topMargin
            const maxY = list.originY + list.contentHeight + list.bottomMargin - list.height
            list.contentY = Math.max(minY, Math.min(maxY, y))
        }
        restingAtNewest = atNewest()
        schedulePositions()
    }
}
