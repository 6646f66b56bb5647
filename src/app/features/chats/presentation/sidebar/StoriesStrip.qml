import QtQuick
import Zelvo

// The compact stories cluster at the left of the sidebar header: the user's
// own ring with the connection dot, at most two other authors and "+N" for
// the rest, overlapping so that the own ring lies on top. A click anywhere
// on it opens the stories overlay.
Item {
    id: cluster
    objectName: "storiesCluster"
    signal tapped()

    width: strip.clusterWidth
    height: 44
    implicitWidth: width
    implicitHeight: height

    StoriesStripState { id: strip }

    Repeater {
        model: strip.cluster
        delegate: Item {
            id: item
            required property int index
            required property string kind
            required property bool active
            required property bool own
            required property string initials
            required property double avatarId
            required property string avatarUrl
            required property string text
            required property real offset
            objectName: "storiesClusterItem" + index
            x: item.offset
            y: 6
            z: strip.cluster.count - index
            width: 32
            height: 32

            StoryRing {
                id: ring
                visible: item.kind !== "more"
                active: item.active
                own: item.own
                avatarRadius: 16
                fixedSize: 32
                initials: item.initials
                avatarId: item.avatarId
                avatarUrl: item.avatarUrl
            }
            Rectangle {
                objectName: "storiesMoreBubble"
                visible: item.kind === "more"
                anchors.fill: parent
                radius: 16
                color: Theme.background
                border.width: 2
                border.color: Theme.surface
                Text {
                    anchors.centerIn: parent
                    textFormat: Text.PlainText
                    text: item.text
                    font.pixelSize: 10
                    font.weight: Font.DemiBold
                    color: Theme.onSurface
                }
            }
        }
    }

    SidebarConnectionDot {
        x: 20
        y: 26
        z: 100
    }

    MouseArea {
        objectName: "storiesClusterArea"
        anchors.fill: parent
        z: 200
        cursorShape: Qt.PointingHandCursor
        onClicked: cluster.tapped()
    }
}
