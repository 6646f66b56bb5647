import QtQuick
import Zelvo

// One emoji under a message with its count; filled and outlined in the
// primary colour when the user chose it. Pops in when it first shows and
// whenever its emoji, count or choice change, while `pops` (not while its
// row is being given a message); shrinks while pressed.
Item {
    id: chip
    objectName: "reactionChip"
    property string emoji
    property real count: 0
    // The count as C++ formats it ("2 147 483 647"); the count itself when unset.
    property string countText: ""
    property bool reacted: false
    property bool pops: true
    signal tapped()

    readonly property string key: emoji + "|" + count + "|" + reacted
    property real popScale: 1

    implicitWidth: plate.implicitWidth
    implicitHeight: plate.implicitHeight

    onKeyChanged: if (pops) pop.restart()
    Component.onCompleted: if (pops) pop.restart()

    NumberAnimation {
        id: pop
        target: chip
        property: "popScale"
        from: 0.6
        to: 1
        duration: 260
        easing.type: Easing.OutBack
    }

    Rectangle {
        id: plate
        anchors.centerIn: parent
        implicitWidth: label.implicitWidth + 16
        implicitHeight: label.implicitHeight + 8
        width: implicitWidth
        height: implicitHeight
        radius: 12
        scale: chip.popScale * (tap.pressed ? 0.9 : 1)
        color: chip.reacted ? Theme.primary : Qt.rgba(Theme.surface.r, Theme.surface.g, Theme.surface.b, Theme.surface.a * 0.6)
        border.width: chip.reacted ? 1.2 : 0.6
        border.color: chip.reacted ? Theme.primary : Theme.outline
        Behavior on color { ColorAnimation { duration: 180 } }
        Behavior on border.width { NumberAnimation { duration: 180 } }
        Behavior on scale {
            enabled: !pop.running
            NumberAnimation { duration: 110; easing.type: Easing.OutQuad }
        }

        Text {
            id: label
            objectName: "reactionChipLabel"
            anchors.centerIn: parent
            textFormat: Text.PlainText
            text: chip.emoji + " " + (chip.countText !== "" ? chip.countText : chip.count)
            font.pixelSize: 13
            color: chip.reacted ? Theme.onPrimary : Theme.onSurface
        }
    }

    TapHandler {
        id: tap
        onTapped: chip.tapped()
    }
}
