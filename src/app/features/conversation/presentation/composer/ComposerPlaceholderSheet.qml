import QtQuick
import Zelvo

// Stands in for the sticker picker and the poll form until they exist.
Item {
    id: root
    property string title
    implicitWidth: 420
    implicitHeight: 240

    EmptyState {
        anchors.fill: parent
        iconName: root.title === "Стикеры" ? "smile" : "poll"
        title: root.title
        subtitle: "Скоро здесь"
    }
}
