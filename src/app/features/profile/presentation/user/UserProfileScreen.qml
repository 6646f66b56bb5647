import QtQuick
import QtQuick.Controls
import Zelvo

// Another user: picture, name, status, calls, user name and bio, the groups
// both share, and the block state; the menu blocks or reports.
Rectangle {
    id: root
    objectName: "UserProfileScreen"
    // The zelvo::User as the opener has it.
    property var user
    readonly property alias model: profile
    color: Theme.background
    implicitWidth: 480
    implicitHeight: 640

    UserProfileModel {
        id: profile
        user: root.user
    }

    function openMenu() {
        const items = profile.menuItems.map(i => ({ value: i.value, label: i.label, icon: i.icon }))
        Overlays.showAppPopover(Overlays.anchorRectOf(menuButton), items, 220,
                                { side: "below", align: "end", rowHeight: 48 }, (value) => {
            if (value === undefined)
                return
            if (value === "block" || value === "unblock")
                profile.setBlocked(value === "block")
            else
                Reports.showReportDialog(root, profile.userId, profile.name)
        })
    }

    component CallButton: Column {
        id: callButton
        property string iconName
        property string label
        signal clicked()
        spacing: 6
        AbstractButton {
            id: circle
            objectName: callButton.objectName + "Circle"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 56
            height: 56
            hoverEnabled: true
            onClicked: callButton.clicked()
            background: Rectangle {
                radius: 28
                color: Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, circle.hovered ? 0.2 : 0.12)
            }
            contentItem: Item {
                AppIcon {
                    anchors.centerIn: parent
                    name: callButton.iconName
                    size: 26
                    color: Theme.primary
                }
            }
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            textFormat: Text.PlainText
            text: callButton.label
            font.pixelSize: 13
            color: Theme.primary
        }
    }

    AppBar {
        id: bar
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        title: "Профиль"
        scrolledUnder: !flick.atYBeginning
        AppIconButton {
            id: menuButton
            objectName: "userProfileMenu"
            iconName: "dots-vertical"
            tooltip: "Ещё"
            onClicked: root.openMenu()
        }
    }

    Flickable {
        id: flick
        anchors.top: bar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        contentHeight: column.implicitHeight + 48
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: AppScrollBar {}

        Column {
            id: column
            objectName: "userProfileColumn"
            y: 24
            width: Math.min(480, flick.width)
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 0

            AppAvatar {
                objectName: "userProfileAvatar"
                anchors.horizontalCenter: parent.horizontalCenter
                width: 112
                height: 112
                radius: 56
                initials: profile.initials
                avatarId: profile.userId
                avatarUrl: profile.avatarUrl
            }
            Item { width: 1; height: 14 }
            Text {
                objectName: "userProfileName"
                x: 24
                width: parent.width - 48
                textFormat: Text.PlainText
                text: profile.name
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                font.pixelSize: 22
                font.weight: Font.DemiBold
                color: Theme.onSurface
            }
            Item { width: 1; height: 4 }
            Text {
                objectName: "userProfileStatus"
                x: 24
                width: parent.width - 48
                textFormat: Text.PlainText
                text: profile.statusText
                horizontalAlignment: Text.AlignHCenter
                font.pixelSize: 14
                color: profile.online ? Theme.primary : Theme.textSecondary
            }
            Item { width: 1; height: 20 }
            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 32
                CallButton {
                    objectName: "userProfileAudio"
                    iconName: "phone"
                    label: "Аудио"
                    onClicked: profile.call(false)
                }
                CallButton {
                    objectName: "userProfileVideo"
                    iconName: "video"
                    label: "Видео"
                    onClicked: profile.call(true)
                }
            }
            Item { width: 1; height: 16 }
            Repeater {
                model: profile.infoRows
                delegate: Item {
                    id: info
                    required property var modelData
                    required property int index
                    objectName: "userProfileInfo_" + index
                    width: column.width
                    height: Math.max(60, texts.implicitHeight + 20)
                    AppIcon {
                        id: infoIcon
                        x: 20
                        anchors.verticalCenter: parent.verticalCenter
                        name: info.modelData.icon
                        size: 22
                        color: Theme.textSecondary
                    }
                    Column {
                        id: texts
                        anchors.left: infoIcon.right
                        anchors.leftMargin: 20
                        anchors.right: parent.right
                        anchors.rightMargin: 20
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 2
                        Text {
                            width: parent.width
                            textFormat: Text.PlainText
                            text: info.modelData.value
                            wrapMode: Text.Wrap
                            font.pixelSize: 16
                            color: Theme.onSurface
                        }
                        Text {
                            width: parent.width
                            textFormat: Text.PlainText
                            text: info.modelData.caption
                            font.pixelSize: 13
                            color: Theme.textSecondary
                        }
                    }
                }
            }
            Text {
                objectName: "userProfileGroupsHeading"
                visible: profile.groupsHeading.length > 0
                x: 20
                width: parent.width - 40
                topPadding: 12
                bottomPadding: 6
                textFormat: Text.PlainText
                text: profile.groupsHeading
                font.pixelSize: 13
                font.weight: Font.DemiBold
                color: Theme.primary
            }
            Repeater {
                model: profile.commonGroups
                delegate: Item {
                    id: group
                    required property var modelData
                    required property int index
                    objectName: "userProfileGroup_" + index
                    width: column.width
                    height: 56
                    Rectangle { anchors.fill: parent; color: groupHover.hovered ? Theme.hover : "transparent" }
                    HoverHandler { id: groupHover }
                    TapHandler { onTapped: profile.openGroup(group.modelData.id, root.Window.width) }
                    AppAvatar {
                        id: groupAvatar
                        objectName: "userProfileGroupAvatar_" + group.index
                        x: 20
                        anchors.verticalCenter: parent.verticalCenter
                        width: 36
                        height: 36
                        radius: 18
                        initials: group.modelData.letter
                        avatarId: group.modelData.id
                        avatarUrl: group.modelData.avatarUrl
                    }
                    Text {
                        anchors.left: groupAvatar.right
                        anchors.leftMargin: 16
                        anchors.right: chevron.left
                        anchors.rightMargin: 8
                        anchors.verticalCenter: parent.verticalCenter
                        textFormat: Text.PlainText
                        text: group.modelData.name
                        elide: Text.ElideRight
                        font.pixelSize: 15
                        color: Theme.onSurface
                    }
                    AppIcon {
                        id: chevron
                        anchors.right: parent.right
                        anchors.rightMargin: 16
                        anchors.verticalCenter: parent.verticalCenter
                        name: "chevron-right"
                        size: 18
                        color: Theme.textSecondary
                    }
                }
            }
            Text {
                objectName: "userProfileBlocked"
                visible: profile.blocked
                x: 24
                width: parent.width - 48
                topPadding: 16
                textFormat: Text.PlainText
                text: "Пользователь заблокирован — личные сообщения закрыты"
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                font.pixelSize: 14
                color: Theme.error
            }
        }
    }
}
