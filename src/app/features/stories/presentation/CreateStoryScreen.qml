import QtQuick
import Zelvo

// The story editor, until it is built.
Rectangle {
    objectName: "CreateStoryScreen"
    color: Theme.background
    implicitWidth: 400
    implicitHeight: 700

    AppBar {
        id: bar
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        title: "Новая история"
    }
    PlaceholderPage {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: bar.bottom
        anchors.bottom: parent.bottom
        title: "CreateStoryScreen"
    }
}
