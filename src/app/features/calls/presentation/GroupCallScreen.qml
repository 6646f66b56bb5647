import QtQuick
import QtQuick.Controls
import Zelvo

// The page of the running group call: one tile per leg and the own one, the
// title with the count, the controls, and diagnostics behind a long press on
// the title. Leaving (back, hang-up) waits for the call to end, then closes
// this page only; with no call held it closes itself once.
Rectangle {
    id: page
    objectName: "GroupCallScreen"
    property var conversationId: 0
    readonly property var call: App.groupCall
    property bool showDebug: false
    property bool closing: false
    color: "#0e1320"
    focus: true

    // Only while this page is the current one and something lies beneath it.
    function closeSelf() {
        const pages = App.router.pages
        const top = pages.length > 0 ? pages[pages.length - 1] : null
        if (top && top.page === "GroupCallScreen" && App.router.canPop()) App.router.pop()
    }
    // Back and hang-up: the call is left first, then the page goes.
    function leaveAndClose() {
        if (closing) return
        closing = true
        call.leaveAction()
    }
    function selfCloseIfIdle() {
        if (call.active || closing) return
        closing = true
        Qt.callLater(closeSelf)
    }
    Connections {
        target: page.call
        function onLeft() { page.closeSelf() }
        function onActiveChanged() {
            // The call's end takes the open picker with it.
            if (!page.call.active) picker.close()
            page.selfCloseIfIdle()
        }
    }
    Component.onCompleted: selfCloseIfIdle()
    // Every back gesture of the app (Escape, Alt+Left, the Back key, the
    // mouse's back button, the bar's arrow) comes here: an open picker goes
    // first, else the call is left before the page closes.
    function goBack() {
        if (picker.visible) picker.close()
        else leaveAndClose()
    }

    Component {
        id: userIcon
        Item {
            AppIcon {
                anchors.centerIn: parent
                name: "user"
                size: 48
                color: Qt.rgba(1, 1, 1, 0.55)
            }
        }
    }

    Timer {
        id: debugTimer
        interval: 2000
        repeat: true
        running: page.showDebug
        onTriggered: page.call.refreshDebug()
    }

    // The bar: back, and the title with the count.
    Item {
        id: bar
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: Theme.titleBarHeight
        z: 2

        AppIconButton {
            id: back
            objectName: "groupCallBack"
            anchors.left: parent.left
            anchors.leftMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            iconName: "arrow-left"
            tooltip: "Назад"
            color: "#ffffff"
            onClicked: page.goBack()
        }
        Column {
            id: titleBlock
            objectName: "groupCallTitle"
            anchors.left: back.right
            anchors.leftMargin: 12
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            Text {
                width: parent.width
                text: page.call.title
                textFormat: Text.PlainText
                color: "#ffffff"
                font.pixelSize: 16
                font.weight: Font.DemiBold
                elide: Text.ElideRight
            }
            Text {
                objectName: "groupCallCount"
                width: parent.width
                text: page.call.countText
                textFormat: Text.PlainText
                color: Qt.rgba(1, 1, 1, 0.65)
                font.pixelSize: 12
                elide: Text.ElideRight
            }
            TapHandler {
                onLongPressed: page.showDebug = !page.showDebug
            }
        }
    }

    // The other people first, the own tile last; where each goes is the
    // layout's, which keeps them all between the bar and the controls.
    GroupCallLayout {
        id: layout
        count: page.call.tiles.length + 1
        viewWidth: scroller.width
        viewHeight: scroller.height
        bottomRoom: controls.height + controls.anchors.bottomMargin
    }

    Flickable {
        id: scroller
        objectName: "groupCallGrid"
        anchors.fill: parent
        anchors.topMargin: bar.height
        contentWidth: width
        contentHeight: layout.contentHeight
        interactive: layout.scrolls
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: AppScrollBar {}

        Repeater {
            model: page.call.tiles
            delegate: GroupCallTile {
                objectName: "peerTile"
                required property var modelData
                required property int index
                readonly property rect place: index < layout.rects.length ? layout.rects[index] : Qt.rect(0, 0, 0, 0)
                x: place.x
                y: place.y
                width: place.width
                height: place.height
                label: modelData.name
                content: Component {
                    Item {
                        CallVideoSurface {
                            anchors.fill: parent
                            visible: modelData.hasVideo
                            renderer: modelData.hasVideo ? page.call.rendererOf(modelData.id) : null
                        }
                        AppAvatar {
                            anchors.centerIn: parent
                            visible: !modelData.hasVideo
                            width: 72
                            height: 72
                            radius: 36
                            initials: modelData.initials
                            avatarId: modelData.id
                            avatarUrl: modelData.avatar
                        }
                    }
                }
            }
        }
        GroupCallTile {
            objectName: "localTile"
            readonly property rect place: layout.rects.length > 0 ? layout.rects[layout.rects.length - 1] : Qt.rect(0, 0, 0, 0)
            x: place.x
            y: place.y
            width: place.width
            height: place.height
            label: "Вы"
            content: Component {
                Item {
                    CallVideoSurface {
                        anchors.fill: parent
                        visible: page.call.localVideoShown
                        renderer: page.call.localRenderer
                        mirror: !page.call.sharingScreen
                        fallback: userIcon
                    }
                    Loader {
                        anchors.fill: parent
                        active: !page.call.localVideoShown
                        sourceComponent: userIcon
                    }
                }
            }
        }
    }

    // Diagnostics over the top of the grid; takes no input.
    Rectangle {
        objectName: "groupCallDebug"
        visible: page.showDebug
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.leftMargin: 8
        anchors.rightMargin: 8
        anchors.topMargin: bar.height + 4
        height: debugText.implicitHeight + 16
        radius: 10
        color: Qt.rgba(0, 0, 0, 0.6)
        z: 3
        Text {
            id: debugText
            objectName: "groupCallDebugText"
            x: 8
            y: 8
            width: parent.width - 16
            text: page.call.debugLines.length === 0 ? "диагностика: сбор…" : page.call.debugLines.join("\n")
            textFormat: Text.PlainText
            color: "#4ade80"
            font.family: "monospace"
            font.pixelSize: 11
            wrapMode: Text.WrapAnywhere
        }
    }

    ScreenSourcePickerLayer {
        id: picker
        anchors.fill: parent
        z: 10
    }

    CallControlBar {
        id: controls
        objectName: "groupCallControls"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 16
        z: 2

        GlassCallButton {
            objectName: "groupMic"
            iconName: page.call.muted ? "mic-off" : "mic"
            active: !page.call.muted
            tooltip: page.call.muted ? "Включить микрофон" : "Выключить микрофон"
            onTapped: page.call.toggleMuteAction()
        }
        GlassCallButton {
            id: camera
            objectName: "groupCamera"
            visible: !page.call.sharingScreen
            iconName: page.call.cameraOn ? "video" : "video-off"
            active: page.call.cameraOn
            tooltip: page.call.cameraOn ? "Выключить камеру" : "Включить камеру"
            onTapped: page.call.toggleCameraAction()
        }
        GlassCallButton {
            objectName: "groupScreen"
            iconName: page.call.sharingScreen ? "screen-off" : "screen"
            active: !page.call.sharingScreen
            tooltip: page.call.sharingScreen ? "Остановить показ экрана" : "Показать экран"
            onTapped: {
                if (page.call.sharingScreen) {
                    page.call.stopScreenShareAction()
                    return
                }
                picker.showScreenSourcePicker(function(sourceId) {
                    page.forceActiveFocus()
                    if (sourceId !== "" && page.call.active) page.call.startScreenShareAction(sourceId)
                })
            }
        }
        HangupButton {
            objectName: "groupHangup"
            tooltip: "Покинуть звонок"
            onTapped: page.leaveAndClose()
        }
    }
}
