import QtQuick
import Zelvo

// The floating snack bar of Overlays.showSnackBar: one message at a time,
// for a few seconds.
Item {
    id: root
    objectName: "snackBar"
    property bool shown: false
    readonly property string text: Overlays.snackText

    height: plate.height + 10
    visible: opacity > 0
    opacity: shown ? 1 : 0
    Behavior on opacity { NumberAnimation { duration: 150 } }

    Connections {
        target: Overlays
        function onSnackChanged() {
            // An empty message only clears the bar.
            root.shown = Overlays.snackText.length > 0
            hideTimer.restart()
        }
    }
    Timer {
        id: hideTimer
        interval: Overlays.snackMs
        onTriggered: root.shown = false
    }

    Rectangle {
        id: plate
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.leftMargin: 15
        anchors.rightMargin: 15
        height: label.implicitHeight + 28
        radius: Theme.snackRadius
        color: Theme.snackBackground

        Text {
            textFormat: Text.PlainText
            id: label
            objectName: "snackText"
            anchors.verticalCenter: parent.verticalCenter
            anchors.left: parent.left
            anchors.right: actionButton.visible ? actionButton.left : parent.right
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            text: root.text
            color: Theme.snackText
            font.pixelSize: 14
            wrapMode: Text.Wrap
        }
        // The bar's optional action ("Повторить" and the like).
        Text {
            id: actionButton
            objectName: "snackAction"
            visible: Overlays.snackAction.length > 0
            anchors.verticalCenter: parent.verticalCenter
            anchors.right: parent.right
            anchors.rightMargin: 16
            textFormat: Text.PlainText
            text: Overlays.snackAction
            color: Theme.primary
            font.pixelSize: 14
            font.weight: Font.DemiBold
            MouseArea {
                anchors.fill: parent
                anchors.margins: -8
                cursorShape: Qt.PointingHandCursor
                onClicked: {
                    root.shown = false
                    Overlays.triggerSnackAction()
                }
            }
        }
    }
}
