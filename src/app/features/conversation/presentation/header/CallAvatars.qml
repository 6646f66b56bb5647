import QtQuick
import Zelvo

// A call's participants as overlapping 26 px avatars, 18 px apart: the
// first four, then "+n" for the others.
Item {
    id: root
    objectName: "callAvatars"
    // {id, initials, avatarUrl} of the first four.
    property var avatars: []
    property int extra: 0
    property int contentWidth: 0
    width: contentWidth
    height: 26

    Repeater {
        model: root.avatars
        Rectangle {
            required property var modelData
            required property int index
            x: index * 18
            width: 26
            height: 26
            radius: 13
            color: Theme.surface
            AppAvatar {
                anchors.centerIn: parent
                width: 22
                height: 22
                radius: 11
                initials: parent.modelData.initials
                avatarId: parent.modelData.id
                avatarUrl: parent.modelData.avatarUrl
            }
        }
    }
    Rectangle {
        objectName: "callAvatarsMore"
        visible: root.extra > 0
        x: 4 * 18
        width: 26
        height: 26
        radius: 13
        color: Theme.inputFill
        border.width: 2
        border.color: Theme.surface
        Text {
            anchors.centerIn: parent
            textFormat: Text.PlainText
            text: "+" + root.extra
            font.pixelSize: 11
            font.weight: Font.DemiBold
            color: Theme.onSurfaceVariant
        }
    }
}
