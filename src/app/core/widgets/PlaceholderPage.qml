import QtQuick

// A page whose screen is not built yet: shows its name.
Rectangle {
    id: page
    property string title
    color: "#f4f6fa"

    Text {
        anchors.centerIn: parent
        text: page.title
        font.pixelSize: 20
        color: "#1c2230"
    }
}
