import QtQuick
import QtQuick.Controls
import Zelvo

// The green strip of a group whose call runs without the user: who is in
// it and "Присоединиться", which starts joining and opens the call's page.
Rectangle {
    id: root
    objectName: "groupCallBanner"
    property var conversationId: 0
    readonly property alias banner: banner
    readonly property color green: "#10B981"

    GroupCallBannerState {
        id: banner
        conversationId: Number(root.conversationId)
    }

    visible: banner.shown
    implicitHeight: visible ? 48 : 0
    color: Qt.tint(Theme.surface, Qt.rgba(0.063, 0.725, 0.506, Theme.isDark ? 0.16 : 0.10))

    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 0.5
        color: root.green
    }

    Loader {
        anchors.fill: parent
        active: root.visible
        sourceComponent: Row {
            leftPadding: 16
            rightPadding: 12
            spacing: 10
            LiveDot { anchors.verticalCenter: parent.verticalCenter }
            CallAvatars {
                anchors.verticalCenter: parent.verticalCenter
                avatars: banner.avatars
                extra: banner.extra
                contentWidth: banner.avatarsWidth
            }
            Row {
                id: callText
                anchors.verticalCenter: parent.verticalCenter
                width: root.width - x - joinButton.width - 24
                clip: true
                Text {
                    id: running
                    objectName: "groupCallRunning"
                    textFormat: Text.PlainText
                    text: "Идёт звонок"
                    font.pixelSize: 13
                    font.weight: Font.DemiBold
                    color: root.green
                }
                Text {
                    objectName: "groupCallCount"
                    width: Math.max(0, callText.width - running.width)
                    textFormat: Text.PlainText
                    text: " · " + banner.countText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.pixelSize: 13
                    color: Theme.textSecondary
                }
            }
            Button {
                id: joinButton
                objectName: "joinCallButton"
                anchors.verticalCenter: parent.verticalCenter
                implicitHeight: 30
                leftPadding: 14
                rightPadding: 14
                onClicked: {
                    banner.join()
                    App.router.push("/group-call/" + root.conversationId)
                }
                background: Rectangle {
                    radius: 15
                    color: joinButton.pressed ? Qt.darker(root.green, 1.15) : root.green
                }
                contentItem: Text {
                    textFormat: Text.PlainText
                    text: "Присоединиться"
                    font.pixelSize: 13
                    font.weight: Font.DemiBold
                    color: "white"
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
            }
        }
    }
}
