import QtQuick
import QtQuick.Layouts
import Zelvo

// A title bar: the leading button (close in a card, back on a page), the
// title at the start and the actions at the end, over a hairline edge.
Item {
    id: bar
    objectName: "appBar"
    property string title
    property bool showLeading: true
    // While content scrolls under the bar it lifts a little.
    property bool scrolledUnder: false
    default property alias actions: actionRow.data

    implicitHeight: Theme.titleBarHeight

    Rectangle {
        anchors.fill: parent
        color: Theme.surface
        visible: Overlays.needsOwnSurface(bar)
    }

    RowLayout {
        anchors.fill: parent
        anchors.rightMargin: 8
        spacing: 0

        Item {
            Layout.preferredWidth: leading.visible ? 56 : 16
            Layout.fillHeight: true
            ModalLeading {
                id: leading
                anchors.centerIn: parent
                visible: bar.showLeading && iconName.length > 0
            }
        }
        Text {
            textFormat: Text.PlainText
            objectName: "appBarTitle"
            Layout.fillWidth: true
            Layout.leftMargin: leading.visible ? 16 : 0
            text: bar.title
            color: Theme.onSurface
            font.pixelSize: Theme.titleFontSize
            font.weight: Font.DemiBold
            elide: Text.ElideRight
        }
        Row {
            id: actionRow
            Layout.alignment: Qt.AlignVCenter
            spacing: 0
        }
    }

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.bottom
        height: bar.scrolledUnder ? 3 : 0
        visible: bar.scrolledUnder
        gradient: Gradient {
            GradientStop { position: 0; color: Theme.dialogShadow }
            GradientStop { position: 1; color: "transparent" }
        }
    }
    AppDivider {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
    }
}
