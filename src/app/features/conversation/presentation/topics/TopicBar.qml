import QtQuick
import QtQuick.Layouts
import Zelvo

// Under the title bar while a forum topic is selected: back to the list, the
// topic's badge, its name and whether it is closed.
Rectangle {
    id: bar
    objectName: "topicBar"
    property var conversationId: 0

    TopicBarState {
        id: barState
        conversationId: Number(bar.conversationId)
    }
    readonly property alias barState: barState

    visible: barState.shown
    implicitHeight: visible ? 48 + 12 : 0
    color: Theme.surface

    RowLayout {
        anchors.fill: parent
        anchors.margins: 6
        spacing: 0

        AppIconButton {
            objectName: "topicBarBack"
            iconName: "arrow-left"
            tooltip: "К темам"
            size: 44
            iconSize: 24
            onClicked: barState.back()
        }
        Item { Layout.preferredWidth: 4 }
        Rectangle {
            objectName: "topicBarBadge"
            Layout.preferredWidth: 36
            Layout.preferredHeight: 36
            radius: 11
            gradient: Gradient {
                GradientStop { position: 0; color: barState.topColor }
                GradientStop { position: 1; color: barState.bottomColor }
            }
            Text {
                objectName: "topicBarBadgeText"
                anchors.centerIn: parent
                textFormat: Text.PlainText
                text: barState.badge
                font.pixelSize: 18
                color: "white"
            }
        }
        Item { Layout.preferredWidth: 10 }
        Column {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            Text {
                objectName: "topicBarName"
                width: parent.width
                textFormat: Text.PlainText
                text: DisplayText.cut(barState.name)
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: 15
                font.weight: 600
                color: Theme.onSurface
            }
            Text {
                objectName: "topicBarSubtitle"
                textFormat: Text.PlainText
                text: barState.subtitle
                font.pixelSize: 12
                color: Theme.onSurfaceVariant
            }
        }
    }
    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 0.5
        color: Theme.divider
    }
}
