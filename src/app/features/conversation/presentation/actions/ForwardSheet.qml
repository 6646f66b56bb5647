import QtQuick
import QtQuick.Controls
import Zelvo

// "Переслать в…": the chat list as it is held, unfiltered. A tap closes the
// sheet with the chosen conversation ({id, name}); the caller forwards.
Item {
    id: root
    objectName: "forwardSheet"
    property var targets: []
    readonly property real windowHeight: Window.window ? Window.window.height : 600
    implicitHeight: Math.round(windowHeight * 0.6)
    height: implicitHeight

    Text {
        id: title
        objectName: "forwardTitle"
        x: 20
        y: 16
        textFormat: Text.PlainText
        text: "Переслать в…"
        font.pixelSize: 16
        font.weight: Font.DemiBold
        color: Theme.onSurface
    }
    AppListView {
        objectName: "forwardList"
        anchors.top: title.bottom
        anchors.topMargin: 8
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        clip: true
        model: root.targets
        delegate: AbstractButton {
            id: row
            required property var modelData
            required property int index
            objectName: "forwardTarget_" + index
            width: ListView.view.width
            height: 56
            hoverEnabled: true
            onClicked: Overlays.close(this, { id: modelData.id, name: modelData.name })
            background: Rectangle {
                color: row.pressed ? Theme.splash : row.hovered ? Theme.hover : "transparent"
            }
            contentItem: Item {
                AppAvatar {
                    id: avatar
                    x: 16
                    anchors.verticalCenter: parent.verticalCenter
                    width: 40
                    height: 40
                    radius: 20
                    initials: row.modelData.initials
                    avatarId: row.modelData.id
                    avatarUrl: row.modelData.avatarUrl
                }
                Text {
                    anchors.left: avatar.right
                    anchors.leftMargin: 14
                    anchors.right: parent.right
                    anchors.rightMargin: 16
                    anchors.verticalCenter: parent.verticalCenter
                    textFormat: Text.PlainText
                    text: row.modelData.name
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.pixelSize: 15
                    color: Theme.onSurface
                }
            }
        }
    }
}
