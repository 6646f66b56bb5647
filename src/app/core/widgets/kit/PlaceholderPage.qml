import QtQuick
import Zelvo

// A page whose screen is not built yet: shows its name.
Rectangle {
    id: page
    property string title
    color: Theme.background

    Text {
        anchors.centerIn: parent
        text: page.title
        font.pixelSize: 20
        color: Theme.onSurface
    }
}
