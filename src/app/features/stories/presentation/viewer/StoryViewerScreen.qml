import QtQuick
import QtQuick.Controls
import Zelvo

// The story viewer: a black pager over the authors that have stories, one
// page per author. Only the page on screen plays (and reports views); the
// done action moves on to the next page or closes the viewer. Closing it in
// any way fetches the feed again, once.
Rectangle {
    id: viewer
    objectName: "StoryViewerScreen"
    // StoryGroup values, the whole feed; the group to start at.
    property var groups: []
    property int initialIndex: 0
    readonly property alias viewerState: viewerState
    // The window (not the card) decides the arrows.
    readonly property bool wide: { Window.width; return Overlays.isWideAt(viewer) }
    // Pages play only once the pager stands at the chosen one.
    property bool ready: false

    color: "black"
    implicitWidth: 400
    implicitHeight: 700

    StoryViewerState {
        id: viewerState
        groups: viewer.groups
        initialIndex: viewer.initialIndex
    }

    function close() {
        viewerState.markClosed()
        Overlays.close(viewer)
    }
    function pageDone(page) {
        if (!viewerState.hasPageAfter(page)) {
            close()
            return
        }
        turn.stop()
        turn.to = (page + 1) * pager.width
        turn.start()
    }

    Component.onCompleted: {
        if (viewerState.startPage < 0) {
            Qt.callLater(close)
            return
        }
        pager.currentIndex = viewerState.startPage
        pager.positionViewAtIndex(viewerState.startPage, ListView.Beginning)
        ready = true
    }
    Component.onDestruction: viewerState.markClosed()

    NumberAnimation {
        id: turn
        target: pager
        property: "contentX"
        duration: 250
        easing.type: Easing.OutCubic
    }

    ListView {
        id: pager
        objectName: "storyPager"
        anchors.fill: parent
        orientation: ListView.Horizontal
        snapMode: ListView.SnapOneItem
        highlightRangeMode: ListView.StrictlyEnforceRange
        highlightMoveDuration: 250
        boundsBehavior: Flickable.StopAtBounds
        cacheBuffer: 0
        clip: true
        model: viewerState.pages
        currentIndex: Math.max(0, viewerState.startPage)
        delegate: Item {
            id: slot
            required property var modelData
            required property int index
            readonly property bool shown: ListView.isCurrentItem
            width: pager.width
            height: pager.height
            Loader {
                anchors.fill: parent
                // A page off screen must neither report views nor run a timer.
                active: slot.shown && viewer.ready
                sourceComponent: StoryGroupPage {
                    objectName: "storyGroupPage_" + slot.index
                    group: slot.modelData
                    viewerState: viewer.viewerState
                    wide: viewer.wide
                    onDoneRequested: viewer.pageDone(slot.index)
                    onCloseRequested: viewer.close()
                }
            }
        }
    }
}
