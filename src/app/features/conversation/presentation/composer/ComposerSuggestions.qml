import QtQuick
import Zelvo

// The @mention suggestions: one chip per candidate, scrolling sideways.
AppListView {
    id: root
    property var composerState
    signal chosen(int index)

    objectName: "mentionSuggestions"
    height: 44
    orientation: ListView.Horizontal
    spacing: 6
    leftMargin: 12
    rightMargin: 12
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    model: composerState ? composerState.candidates : null

    delegate: Rectangle {
        id: chip
        objectName: "mentionChip"
        required property int index
        required property string initial
        required property string label
        anchors.verticalCenter: parent ? parent.verticalCenter : undefined
        height: 32
        width: chipRow.implicitWidth + 18
        radius: 16
        color: chipArea.containsMouse ? Theme.hover : Theme.inputFill

        Row {
            id: chipRow
            anchors.centerIn: parent
            spacing: 6
            Rectangle {
                width: 20
                height: 20
                radius: 10
                anchors.verticalCenter: parent.verticalCenter
                color: Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, 0.2)
                Text {
                    anchors.centerIn: parent
                    textFormat: Text.PlainText
                    text: chip.initial
                    font.pixelSize: 9
                    color: Theme.primary
                }
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                textFormat: Text.PlainText
                text: chip.label
                font.pixelSize: 13
                color: Theme.onSurface
            }
        }
        MouseArea {
            id: chipArea
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: root.chosen(chip.index)
        }
    }
}
