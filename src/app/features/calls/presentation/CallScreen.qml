import QtQuick
import Zelvo

// The one-to-one call over the whole window: who, the phase, and a way out
// of every phase. Takes every pointer event while shown.
Rectangle {
    id: screen
    objectName: "CallScreen"
    readonly property var call: App.call
    color: Qt.rgba(0, 0, 0, 0.55)

    MouseArea {
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.AllButtons
        onWheel: function(wheel) { wheel.accepted = true }
    }

    Rectangle {
        id: card
        objectName: "callCard"
        anchors.centerIn: parent
        width: Math.min(360, screen.width - 32)
        height: column.implicitHeight + 48
        radius: 24
        color: Theme.surface

        Column {
            id: column
            anchors.centerIn: parent
            width: parent.width - 48
            spacing: 16

            AppAvatar {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 88
                height: 88
                radius: 44
                initials: screen.call.peerInitials
                avatarId: screen.call.peerIdNumber
                avatarUrl: screen.call.peerAvatar
            }
            Text {
                objectName: "callPeerName"
                width: parent.width
                text: screen.call.peerName.length > 0 ? screen.call.peerName : "Звонок"
                textFormat: Text.PlainText
                color: Theme.onSurface
                font.pixelSize: 22
                font.weight: Font.DemiBold
                horizontalAlignment: Text.AlignHCenter
                elide: Text.ElideRight
            }
            Text {
                objectName: "callStatus"
                width: parent.width
                text: screen.call.statusText
                textFormat: Text.PlainText
                color: screen.call.phase === "ended" ? Theme.error : Theme.textSecondary
                font.pixelSize: 15
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                maximumLineCount: 4
                elide: Text.ElideRight
            }
            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 12
                AppButton {
                    objectName: "callCancel"
                    visible: screen.call.canCancel
                    text: "Отменить"
                    onClicked: screen.call.hangup()
                }
                AppButton {
                    objectName: "callDecline"
                    visible: screen.call.canAnswer
                    text: "Отклонить"
                    onClicked: screen.call.decline()
                }
                AppButton {
                    objectName: "callAccept"
                    visible: screen.call.canAnswer
                    text: "Принять"
                    onClicked: screen.call.acceptWithCamera(screen.call.isVideo)
                }
                AppButton {
                    objectName: "callClose"
                    visible: screen.call.canClose
                    text: "Закрыть"
                    onClicked: screen.call.dismissEnded()
                }
            }
        }
    }
}
