import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zelvo

// The info page of a conversation: a group or channel with its members, a
// private chat with the other user's card, or the saved messages. Every
// action is one request reported in a snack bar (ConversationInfoState).
Rectangle {
    id: page
    objectName: "conversationInfoScreen"
    property var conversationId: 0
    implicitWidth: 520
    implicitHeight: 640
    color: Theme.background

    ConversationInfoState {
        id: info
        conversationId: Number(page.conversationId)
    }
    readonly property alias info: info

    Component.onDestruction: info.dispose()

    function memberAction(userId, word) {
        const next = info.memberAction(userId, word)
        if (next === "profile")
            Overlays.showAppModal("UserProfileScreen", { maxWidth: 520, properties: info.memberProfile(userId) })
        else if (next === "title")
            Overlays.showDialog(titleDialog, { maxWidth: 400, properties: { initialTitle: info.memberTitle(userId) } },
                                  (text) => { if (typeof text === "string") info.setTitle(userId, text) })
    }

    function openMemberMenu(userId, anchor) {
        const items = info.memberMenu(userId)
        const rect = Overlays.anchorRectOf(anchor)
        if (items.length === 0 || !rect)
            return
        Overlays.showAppPopover(rect, items, 250, { side: "below", align: "end", rowHeight: 48 }, (value) => {
            if (typeof value === "string") page.memberAction(userId, value)
        })
    }

    function openBlockMenu(anchor) {
        const rect = Overlays.anchorRectOf(anchor)
        if (!rect || !info.blockEnabled)
            return
        Overlays.showAppPopover(rect, [{ value: "block", label: info.blockLabel }], 220, { side: "below", align: "end" },
                                (value) => { if (value === "block") info.toggleBlock() })
    }

    function addMember() {
        Overlays.showAppSheet(searchSheet, { isScrollControlled: true }, (user) => {
            if (user && user.id !== undefined) info.addMember(user.id, user.name)
        })
    }

    function leave() {
        if (!info.canLeave())
            return
        Overlays.showDialog(leaveConfirm, { maxWidth: 400, properties: { title: info.leaveQuestion } },
                              (yes) => { if (yes === true) info.leave() })
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        AppBar {
            Layout.fillWidth: true
            title: info.title
            AppIconButton {
                objectName: "infoSettings"
                visible: info.showsSettings
                iconName: "sliders"
                tooltip: "Настройки беседы"
                onClicked: Overlays.showAppModal(settings, { maxWidth: 520, properties: { conversationId: page.conversationId } })
            }
            AppIconButton {
                id: blockMenu
                objectName: "infoBlockMenu"
                visible: info.body === "private"
                // Until the card has arrived its label is a guess.
                enabled: info.blockEnabled
                iconName: "dots-vertical"
                onClicked: page.openBlockMenu(blockMenu)
            }
        }

        // Rows are made only for the members on screen: a group of
        // thousands costs what a screenful costs. The rest of the page lies
        // in the header and the footer.
        ListView {
            id: list
            objectName: "infoScroll"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: AppScrollBar {}
            reuseItems: true
            model: info.body === "group" ? info.members : null

            delegate: InfoMemberRow {
                required property int index
                required property var model
                objectName: "infoMember" + index
                width: list.width
                userId: model.userId
                name: model.name
                initials: model.initials
                avatarUrl: model.avatarUrl
                roleLabel: model.roleLabel
                own: model.own
                manageable: model.manageable
                onChosen: (word) => page.memberAction(userId, word)
                onMenuRequested: (anchor) => page.openMemberMenu(userId, anchor)
            }

            footer: Column {
                width: list.width
                Column {
                    visible: info.body === "group"
                    width: parent.width
                    AppDivider { width: parent.width }
                    AbstractButton {
                        id: leaveButton
                        objectName: "infoLeave"
                        width: parent.width
                        height: 44
                        hoverEnabled: true
                        onClicked: page.leave()
                        background: Rectangle { color: leaveButton.hovered ? Theme.hover : "transparent" }
                        contentItem: Item {
                            Row {
                                anchors.centerIn: parent
                                spacing: 8
                                AppIcon { name: "log-out"; size: 20; color: Theme.error; anchors.verticalCenter: parent.verticalCenter }
                                Text {
                                    anchors.verticalCenter: parent.verticalCenter
                                    textFormat: Text.PlainText
                                    text: info.leaveLabel
                                    font.pixelSize: 15
                                    font.weight: Font.DemiBold
                                    color: Theme.error
                                }
                            }
                        }
                    }
                }
                Item { width: 1; height: 24 }
            }

            header: Column {
                id: column
                width: list.width

                // ---- group or channel
                InfoHero {
                    objectName: "infoGroupHero"
                    visible: info.body === "group"
                    width: parent.width
                    pictureSize: 88
                    title: info.name
                    subtitle: info.secondLine
                    AppAvatar {
                        anchors.fill: parent
                        radius: 44
                        initials: info.initials
                        avatarId: Number(page.conversationId)
                        avatarUrl: info.avatarUrl
                    }
                }
                Column {
                    visible: info.body === "group" && info.description.length > 0
                    width: parent.width
                    InfoSectionTitle { caption: "Описание"; width: parent.width }
                    Text {
                        objectName: "infoDescription"
                        x: 16
                        width: parent.width - 32
                        bottomPadding: 12
                        wrapMode: Text.Wrap
                        textFormat: Text.PlainText
                        text: DisplayText.cut(info.description)
                        font.pixelSize: 14
                        color: Theme.onSurface
                    }
                }
                Column {
                    visible: info.body === "group"
                    width: parent.width
                    AppDivider { width: parent.width }
                    InfoListRow {
                        objectName: "infoInviteLink"
                        width: parent.width
                        iconName: "link"
                        title: "Ссылка-приглашение"
                        subtitle: "Скопировать и отправить друзьям"
                        onClicked: info.copyInvite()
                    }
                    InfoListRow {
                        objectName: "infoAddMember"
                        visible: info.canAddMembers
                        width: parent.width
                        iconName: "user-plus"
                        title: "Добавить участника"
                        onClicked: page.addMember()
                    }
                    AppDivider { width: parent.width }
                    InfoSectionTitle {
                        objectName: "infoMembersTitle"
                        width: parent.width
                        caption: info.membersTitle
                    }
                    BusyIndicator {
                        objectName: "infoMembersLoading"
                        visible: info.membersLoading
                        running: visible
                        anchors.horizontalCenter: parent.horizontalCenter
                        height: visible ? 40 : 0
                    }
                    Text {
                        objectName: "infoMembersFailed"
                        visible: info.membersFailed
                        width: parent.width
                        topPadding: 8
                        bottomPadding: 8
                        horizontalAlignment: Text.AlignHCenter
                        textFormat: Text.PlainText
                        text: "Не удалось загрузить участников"
                        font.pixelSize: 14
                        color: Theme.textSecondary
                    }
                }

                // ---- private chat with another user
                InfoHero {
                    objectName: "infoPrivateHero"
                    visible: info.body === "private"
                    width: parent.width
                    pictureSize: 96
                    title: info.peerName
                    subtitle: info.peerHandle
                    status: info.presence
                    statusColor: info.peerOnline ? Theme.primary : Theme.textSecondary
                    AppAvatar {
                        anchors.fill: parent
                        radius: 48
                        initials: info.peerInitials
                        avatarId: info.peerId
                        avatarUrl: info.peerAvatarUrl
                    }
                }
                Column {
                    visible: info.body === "private"
                    width: parent.width
                    spacing: 0
                    Text {
                        objectName: "infoBio"
                        visible: info.bio.length > 0
                        x: 24
                        width: parent.width - 48
                        bottomPadding: 16
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        textFormat: Text.PlainText
                        text: DisplayText.cut(info.bio)
                        font.pixelSize: 14
                        color: Theme.onSurface
                    }
                    Row {
                        anchors.horizontalCenter: parent.horizontalCenter
                        spacing: 28
                        bottomPadding: 16
                        InfoCircleAction {
                            objectName: "infoAudioCall"
                            iconName: "phone"
                            label: "Аудио"
                            onTapped: info.call(false)
                        }
                        InfoCircleAction {
                            objectName: "infoVideoCall"
                            iconName: "video"
                            label: "Видео"
                            onTapped: info.call(true)
                        }
                    }
                    AppDivider { width: parent.width }
                    InfoListRow {
                        objectName: "infoProfileLink"
                        visible: info.peerHandle.length > 0
                        width: parent.width
                        iconName: "at-sign"
                        title: info.peerHandle
                        subtitle: "Ссылка на профиль"
                        trailingIcon: "copy"
                        onClicked: info.copyProfileLink()
                    }
                    Column {
                        objectName: "infoCommonGroups"
                        visible: info.showsCommonGroups
                        width: parent.width
                        AppDivider { width: parent.width }
                        InfoSectionTitle {
                            objectName: "infoCommonGroupsTitle"
                            width: parent.width
                            caption: info.commonGroupsTitle
                        }
                        Repeater {
                            model: info.commonGroups
                            delegate: InfoListRow {
                                id: groupRow
                                required property int index
                                required property double groupId
                                required property string name
                                required property string initial
                                required property string avatarUrl
                                objectName: "infoCommonGroup" + index
                                width: list.width
                                title: name
                                trailingIcon: "chevron-right"
                                leading: AppAvatar {
                                    width: 40
                                    height: 40
                                    radius: 20
                                    anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                                    initials: groupRow.initial
                                    avatarId: groupRow.groupId
                                    avatarUrl: groupRow.avatarUrl
                                }
                                onClicked: Chats.openConversationById(groupRow.groupId, page)
                            }
                        }
                    }
                    Text {
                        objectName: "infoBlockedNotice"
                        visible: info.showsBlockedNotice
                        x: 24
                        width: parent.width - 48
                        topPadding: 16
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        textFormat: Text.PlainText
                        text: "Пользователь заблокирован — личные сообщения закрыты"
                        font.pixelSize: 14
                        color: Theme.error
                    }
                }

                // ---- saved messages
                InfoHero {
                    objectName: "infoSavedHero"
                    visible: info.body === "saved"
                    width: parent.width
                    pictureSize: 96
                    title: info.name
                    Rectangle {
                        objectName: "infoSavedBadge"
                        anchors.fill: parent
                        radius: 48
                        color: Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, 0.14)
                        AppIcon { anchors.centerIn: parent; name: "bookmark"; size: 44; color: Theme.primary }
                    }
                }
                Text {
                    objectName: "infoSavedText"
                    visible: info.body === "saved"
                    x: 24
                    width: parent.width - 48
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                    text: "Сохраняйте сюда сообщения, файлы и ссылки — они видны только вам."
                    font.pixelSize: 14
                    color: Theme.textSecondary
                }
            }
        }
    }

    Component { id: settings; ConversationSettingsScreen {} }
    Component { id: titleDialog; MemberTitleDialog {} }
    Component { id: leaveConfirm; LeaveConfirmDialog {} }
    Component { id: searchSheet; UserSearchSheet {} }
}
