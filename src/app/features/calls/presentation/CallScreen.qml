import QtQuick
import QtQuick.Layouts
import QtQuick.Shapes
import Zelvo

// The one-to-one call over the whole window: the call card while dialing,
// ringing and after the end; the black active view with the other side's
// video while connecting and talking. Takes every pointer event while shown.
Item {
    id: screen
    objectName: "CallScreen"
    // What the card blurs: the pages below (set by the root view).
    property Item behind: null
    readonly property alias model: overlay

    CallScreenModel {
        id: overlay
        controller: App.call
        // A face that goes takes the open picker with it.
        onChanged: if (overlay.face !== "active") picker.close()
    }

    function showScreenSourcePicker(callback) { picker.showScreenSourcePicker(callback) }

    MouseArea {
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.AllButtons
        onWheel: function(wheel) { wheel.accepted = true }
    }

    Loader {
        id: face
        objectName: overlay.face === "active" ? "activeFace" : "cardFace"
        anchors.fill: parent
        sourceComponent: overlay.face === "active" ? activeView : cardLayer
    }

    ScreenSourcePickerLayer {
        id: picker
        anchors.fill: parent
        z: 10
    }

    // ---- the call card ----------------------------------------------------

    Component {
        id: cardLayer
        Item {
            id: cardBack
            // The pages behind, blurred once as the card shows (sigma 28),
            // fading in over the tint when the snapshot is ready.
            CallBackdropBlur {
                objectName: "callBackdropBlur"
                anchors.fill: parent
                source: screen.behind
                sigma: 28
                opacity: ready ? 1 : 0
                Behavior on opacity { NumberAnimation { duration: 160; easing.type: Easing.OutCubic } }
            }
            Rectangle {
                anchors.fill: parent
                color: Qt.rgba(0.07, 0.09, 0.13, 0.55)
            }
            Glow {
                centerX: 0.15; centerY: 0.1; reach: 0.7
                color: Qt.rgba(0.30, 0.50, 1.0, 0.22)
            }
            Glow {
                centerX: 0.9; centerY: 0.92; reach: 0.35
                color: Qt.rgba(0.15, 0.75, 0.70, 0.20)
            }
            CallCard {
                anchors.centerIn: parent
                m: overlay
            }
            BuildTag {}
        }
    }

    component Glow: Shape {
        id: glow
        property real centerX
        property real centerY
        property real reach
        property color color
        anchors.fill: parent
        enabled: false
        readonly property real r: Math.max(width, height) * reach
        ShapePath {
            strokeWidth: -1
            fillGradient: RadialGradient {
                centerX: glow.width * glow.centerX
                centerY: glow.height * glow.centerY
                focalX: centerX
                focalY: centerY
                centerRadius: glow.r
                focalRadius: 0
                GradientStop { position: 0; color: glow.color }
                GradientStop { position: 1; color: "transparent" }
            }
            startX: 0; startY: 0
            PathLine { x: glow.width; y: 0 }
            PathLine { x: glow.width; y: glow.height }
            PathLine { x: 0; y: glow.height }
            PathLine { x: 0; y: 0 }
        }
    }

    component CallCard: Item {
        id: cardRoot
        property CallScreenModel m: null
        width: Math.min(320, parent ? parent.width - 32 : 320)
        height: column.implicitHeight + 64

        // Fades in, slides up from 4 % of its height and grows from 0.96.
        opacity: 0
        scale: 0.96
        transform: Translate { id: slide; y: cardRoot.height * 0.04 }
        ParallelAnimation {
            running: true
            NumberAnimation { target: cardRoot; property: "opacity"; to: 1; duration: 340; easing.type: Easing.OutCubic }
            NumberAnimation { target: cardRoot; property: "scale"; to: 1; duration: 340; easing.type: Easing.OutCubic }
            NumberAnimation { target: slide; property: "y"; to: 0; duration: 340; easing.type: Easing.OutCubic }
        }

        BoxShadow {
            target: plate
            radius: 30
            shadow: ({ color: Qt.rgba(0, 0, 0, 0.35), dx: 0, dy: 24, blur: 60, spread: -12 })
        }
        Rectangle {
            id: plate
            objectName: "callCard"
            anchors.fill: parent
            radius: 30
            color: Qt.rgba(1, 1, 1, 0.10)
            border.color: Qt.rgba(1, 1, 1, 0.18)
            border.width: 1
        }

        ColumnLayout {
            id: column
            anchors { left: parent.left; right: parent.right; top: parent.top; margins: 24; topMargin: 32 }
            spacing: 10

            CallAvatar {
                m: cardRoot.m
                Layout.alignment: Qt.AlignHCenter
                size: 148
                avatarRadius: 52
                halo: cardRoot.m.incoming ? "rings" : cardRoot.m.ended ? "" : "breathing"
            }
            Text {
                objectName: "callPeerName"
                Layout.fillWidth: true
                Layout.topMargin: 6
                text: cardRoot.m.name
                textFormat: Text.PlainText
                color: "#ffffff"
                font.pixelSize: 24
                font.weight: Font.DemiBold
                horizontalAlignment: Text.AlignHCenter
                elide: Text.ElideRight
            }
            Row {
                Layout.alignment: Qt.AlignHCenter
                spacing: 8
                PulsingDot {
                    visible: !cardRoot.m.ended
                    anchors.verticalCenter: parent.verticalCenter
                }
                Text {
                    objectName: "callStatusLine"
                    text: cardRoot.m.statusLine
                    textFormat: Text.PlainText
                    // Dimmer than the name, yet readable over a light window.
                    color: Qt.rgba(1, 1, 1, 0.9)
                    font.pixelSize: 15
                }
            }
            Rectangle {
                objectName: "callReasonBox"
                visible: cardRoot.m.showsReason
                Layout.fillWidth: true
                Layout.topMargin: 4
                implicitHeight: reasonText.implicitHeight + 20
                radius: 14
                color: Qt.rgba(1, 1, 1, 0.08)
                border.color: Qt.rgba(1, 1, 1, 0.12)
                TextEdit {
                    id: reasonText
                    objectName: "callReason"
                    anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter; margins: 12 }
                    text: cardRoot.m.reason
                    textFormat: TextEdit.PlainText
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.Wrap
                    horizontalAlignment: TextEdit.AlignHCenter
                    color: "#ffffff"
                    selectionColor: Qt.rgba(0.35, 0.55, 1, 0.6)
                    font.pixelSize: 13
                }
            }
            RowLayout {
                objectName: "callActions"
                Layout.fillWidth: true
                Layout.topMargin: 14
                spacing: 0
                Item { Layout.fillWidth: true; visible: !cardRoot.m.actionsSpread }
                Repeater {
                    model: cardRoot.m.cardActions
                    delegate: CallAction {
                        required property var modelData
                        Layout.fillWidth: cardRoot.m.actionsSpread
                        key: modelData.key
                        iconName: modelData.icon
                        label: modelData.label
                        fill: modelData.color
                        breathing: modelData.breathing
                        onTapped: cardRoot.m.runAction(key)
                    }
                }
                Item { Layout.fillWidth: true; visible: !cardRoot.m.actionsSpread }
            }
        }
    }

    component CallAction: Item {
        id: action
        property string key
        property string iconName
        property string label
        property color fill
        property bool breathing: false
        readonly property bool pressed: area.pressed
        signal tapped()
        objectName: ({ cancel: "callCancel", decline: "callDecline", audio: "callAcceptAudio",
                       accept: "callAccept", close: "callClose" })[key] || ""
        implicitWidth: 88
        implicitHeight: 64 + 8 + caption.implicitHeight

        Item {
            id: breath
            width: 64
            height: 64
            anchors.horizontalCenter: parent.horizontalCenter
            SequentialAnimation on scale {
                running: action.breathing
                loops: Animation.Infinite
                NumberAnimation { from: 1; to: 1.06; duration: 1500; easing.type: Easing.InOutQuad }
                NumberAnimation { from: 1.06; to: 1; duration: 1500; easing.type: Easing.InOutQuad }
            }
            Item {
                objectName: "actionCircle"
                anchors.fill: parent
                scale: action.pressed ? 0.92 : 1
                Behavior on scale { NumberAnimation { duration: 120; easing.type: Easing.OutQuad } }
                BoxShadow {
                    target: circle
                    radius: 32
                    shadow: ({ color: Qt.rgba(action.fill.r, action.fill.g, action.fill.b, 0.45), dx: 0, dy: 6, blur: 22, spread: -2 })
                }
                Rectangle {
                    id: circle
                    anchors.fill: parent
                    radius: 32
                    color: action.fill
                    AppIcon {
                        anchors.centerIn: parent
                        name: action.iconName
                        size: 28
                        color: "#ffffff"
                        // The receiver's phone lies down for declining and cancelling.
                        rotation: action.key === "decline" || action.key === "cancel" ? 135 : 0
                    }
                }
            }
        }
        Text {
            id: caption
            anchors { top: breath.bottom; topMargin: 8; horizontalCenter: parent.horizontalCenter }
            text: action.label
            textFormat: Text.PlainText
            color: "#ffffff"
            font.pixelSize: 13
        }
        MouseArea {
            id: area
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: action.tapped()
        }
    }

    component CallAvatar: Item {
        id: avatarBox
        property CallScreenModel m: null
        property real size: 148
        property real avatarRadius: 52
        // "rings" (incoming), "breathing" (outgoing), "still" (the audio
        // backdrop) or none.
        property string halo: ""
        implicitWidth: size
        implicitHeight: size

        PulseRings {
            anchors.centerIn: parent
            visible: avatarBox.halo === "rings"
            running: visible
        }
        BreathingHalo {
            objectName: "callHalo"
            anchors.centerIn: parent
            visible: avatarBox.halo === "breathing" || avatarBox.halo === "still"
            running: visible && avatarBox.halo === "breathing"
            size: avatarBox.avatarRadius * 2 + 20
        }
        Rectangle {
            anchors.centerIn: parent
            width: avatarBox.avatarRadius * 2 + 8
            height: width
            radius: width / 2
            color: "#4c8dff"
        }
        AppAvatar {
            objectName: "callAvatar"
            anchors.centerIn: parent
            width: avatarBox.avatarRadius * 2
            height: width
            radius: avatarBox.avatarRadius
            initials: avatarBox.m.initials
            avatarId: avatarBox.m.peerIdNumber
            avatarUrl: avatarBox.m.peerAvatar
        }
    }

    component PulseRings: Item {
        id: rings
        property bool running: true
        width: 148
        height: 148
        Repeater {
            model: 2
            Rectangle {
                id: ring
                required property int index
                property real e: 0
                anchors.centerIn: parent
                width: 108 + 40 * e
                height: width
                radius: width / 2
                color: "transparent"
                border.color: "#4c8dff"
                border.width: 2
                opacity: 0.45 * (1 - e)
                SequentialAnimation {
                    running: rings.running
                    PauseAnimation { duration: ring.index * 900 }
                    NumberAnimation {
                        target: ring; property: "e"; from: 0; to: 1; duration: 1800
                        easing.type: Easing.OutQuad; loops: Animation.Infinite
                    }
                }
            }
        }
    }

    component BreathingHalo: Rectangle {
        id: halo
        property bool running: true
        property real size: 124
        width: size
        height: size
        radius: size / 2
        color: Qt.rgba(0.55, 0.72, 1, 0.22)
        SequentialAnimation on scale {
            running: halo.running
            loops: Animation.Infinite
            NumberAnimation { from: 1; to: 1.12; duration: 2200; easing.type: Easing.InOutQuad }
            NumberAnimation { from: 1.12; to: 1; duration: 2200; easing.type: Easing.InOutQuad }
        }
    }

    component PulsingDot: Item {
        id: dot
        width: 18
        height: 18
        property real e: 0
        NumberAnimation on e {
            running: dot.visible
            from: 0; to: 1; duration: 1400
            easing.type: Easing.OutQuad
            loops: Animation.Infinite
        }
        Rectangle {
            anchors.centerIn: parent
            width: 8 + 10 * dot.e
            height: width
            radius: width / 2
            color: "#4c8dff"
            opacity: 0.6 * (1 - dot.e)
        }
        Rectangle {
            anchors.centerIn: parent
            width: 8
            height: 8
            radius: 4
            color: "#4c8dff"
        }
    }

    component BuildTag: Text {
        objectName: "buildTag"
        anchors { left: parent.left; bottom: parent.bottom; margins: 12 }
        enabled: false
        text: "build v2.0.0"
        textFormat: Text.PlainText
        color: Qt.rgba(1, 1, 1, 0.32)
        font.pixelSize: 11
    }

    // ---- the active call --------------------------------------------------

    Component {
        id: activeView
        Rectangle {
            color: "#000000"

            CallVideoSurface {
                objectName: "remoteVideo"
                anchors.fill: parent
                renderer: overlay.remoteRenderer
                mirror: false
                fallback: Component {
                    Rectangle {
                        objectName: "audioBackdrop"
                        gradient: Gradient {
                            GradientStop { position: 0; color: "#1b2333" }
                            GradientStop { position: 1; color: "#000000" }
                        }
                        CallAvatar {
                            m: overlay
                            anchors.centerIn: parent
                            size: 180
                            avatarRadius: 62
                            // Not breathing: an endless animation redrew the
                            // whole window all through an audio call.
                            halo: "still"
                        }
                    }
                }
            }

            Rectangle {
                anchors { left: parent.left; right: parent.right; top: parent.top }
                height: 120
                enabled: false
                gradient: Gradient {
                    GradientStop { position: 0; color: Qt.rgba(0, 0, 0, 0.6) }
                    GradientStop { position: 1; color: "transparent" }
                }
                Column {
                    anchors { left: parent.left; right: parent.right; top: parent.top; margins: 24; topMargin: 22 }
                    spacing: 4
                    Text {
                        objectName: "callHeaderName"
                        width: parent.width
                        text: overlay.name
                        textFormat: Text.PlainText
                        color: "#ffffff"
                        font.pixelSize: 20
                        font.weight: Font.DemiBold
                        elide: Text.ElideRight
                    }
                    Text {
                        objectName: "callConnecting"
                        visible: !overlay.showsTimer
                        text: "Соединение…"
                        textFormat: Text.PlainText
                        color: Qt.rgba(1, 1, 1, 0.75)
                        font.pixelSize: 14
                    }
                    Row {
                        visible: overlay.showsTimer
                        spacing: 6
                        Rectangle {
                            anchors.verticalCenter: parent.verticalCenter
                            width: 8
                            height: 8
                            radius: 4
                            color: "#2fb56a"
                        }
                        Loader {
                            active: overlay.showsTimer
                            sourceComponent: CallTimer { m: overlay }
                        }
                    }
                }
            }

            LocalVideoPip {
                objectName: "localPreview"
                visible: overlay.showsLocalPreview
                anchors { top: parent.top; right: parent.right; topMargin: 96; rightMargin: 16 }
                renderer: overlay.localRenderer
                mirror: overlay.localMirrored
            }

            CallControlBar {
                objectName: "callControls"
                anchors { horizontalCenter: parent.horizontalCenter; bottom: parent.bottom; bottomMargin: 34 }
                GlassCallButton {
                    objectName: "callMic"
                    iconName: overlay.micIcon
                    active: overlay.micActive
                    tooltip: overlay.micTooltip
                    onTapped: overlay.toggleMute()
                }
                GlassCallButton {
                    objectName: "callCamera"
                    visible: overlay.showsCamera
                    iconName: overlay.cameraIcon
                    active: overlay.cameraActive
                    tooltip: overlay.cameraTooltip
                    onTapped: overlay.toggleCamera()
                }
                GlassCallButton {
                    objectName: "callScreenShare"
                    visible: overlay.showsScreen
                    iconName: overlay.screenIcon
                    active: overlay.screenActive
                    tooltip: overlay.screenTooltip
                    onTapped: {
                        if (overlay.screenButton())
                            screen.showScreenSourcePicker(function(sourceId) { overlay.shareSource(sourceId) })
                    }
                }
                HangupButton {
                    objectName: "callHangup"
                    tooltip: "Завершить"
                    onTapped: overlay.hangup()
                }
            }

            BuildTag {}
        }
    }

    // Minutes and seconds (hours from the first hour on), each digit in a
    // cell of the widest digit's width so the text does not jitter.
    component CallTimer: Row {
        id: timer
        property CallScreenModel m: null
        objectName: "callTimer"
        property string text
        function refresh() { timer.text = timer.m ? timer.m.timerText() : "" }
        Component.onCompleted: refresh()
        // Redrawn each second, and at once when the connection time changes.
        Timer {
            interval: 1000
            repeat: true
            running: true
            onTriggered: timer.refresh()
        }
        Connections {
            target: timer.m
            function onChanged() { timer.refresh() }
        }
        FontMetrics {
            id: metrics
            font.pixelSize: 14
        }
        readonly property real digitWidth: {
            let w = 0
            for (let d = 0; d < 10; ++d)
                w = Math.max(w, metrics.advanceWidth(String(d)))
            return Math.ceil(w)
        }
        Repeater {
            model: timer.text.split("")
            Text {
                required property string modelData
                width: modelData === ":" ? metrics.advanceWidth(":") + 1 : timer.digitWidth
                text: modelData
                textFormat: Text.PlainText
                color: Qt.rgba(1, 1, 1, 0.85)
                font.pixelSize: 14
                horizontalAlignment: Text.AlignHCenter
            }
        }
    }
}
