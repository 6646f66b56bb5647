import QtQuick
import Zelvo

// A ring around an avatar: coloured while there is something new (pink for
// the user's own stories, blue to teal for others), grey otherwise.
Item {
    id: ring
    property bool active: false
    property bool own: false
    property real avatarRadius: 16
    // Set: the ring keeps this outer size and the avatar gives way inside it.
    property real fixedSize: 0
    property string initials
    property double avatarId: 0
    property string avatarUrl

    readonly property real pad: own ? 2.5 : 2
    readonly property real border: 1.5
    readonly property real shownRadius: fixedSize > 0 ? fixedSize / 2 - border - pad : avatarRadius
    implicitWidth: fixedSize > 0 ? fixedSize : 2 * (avatarRadius + border + pad)
    implicitHeight: implicitWidth
    width: implicitWidth
    height: implicitHeight

    Rectangle {
        objectName: "storyRingFill"
        anchors.fill: parent
        radius: width / 2
        visible: !ring.active
        color: Qt.rgba(Theme.textSecondary.r, Theme.textSecondary.g, Theme.textSecondary.b, 0.42)
    }
    Rectangle {
        objectName: "storyRingGradient"
        anchors.fill: parent
        radius: width / 2
        visible: ring.active
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0.0; color: ring.own ? "#F0ABFC" : "#2F8DF0" }
            GradientStop { position: 0.5; color: ring.own ? "#D946EF" : "#E02FF0" }
            GradientStop { position: 1.0; color: ring.own ? "#A21CAF" : "#0FCFC4" }
        }
    }
    Rectangle {
        anchors.fill: parent
        anchors.margins: ring.pad
        radius: width / 2
        color: Theme.surface
    }
    AppAvatar {
        anchors.centerIn: parent
        width: 2 * ring.shownRadius
        height: width
        radius: ring.shownRadius
        initials: ring.initials
        avatarId: ring.avatarId
        avatarUrl: ring.avatarUrl
    }
}
