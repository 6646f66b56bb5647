import QtQuick
import Zelvo

// What the create menu's group and channel entries open until their
// creation screens exist.
Item {
    id: page
    objectName: "createMenuPlaceholder"
    property string title

    implicitHeight: 420

    AppBar {
        id: bar
        width: parent.width
        title: page.title
    }
    PlaceholderPage {
        anchors.top: bar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        color: "transparent"
        title: page.title
    }
}
