import QtQuick
import QtQuick.Controls
import Zelvo

// The own profile: the avatar with its menu, name, user name and bio. The
// checks run on "Сохранить" only.
Rectangle {
    id: screen
    objectName: "ProfileScreen"
    color: Theme.background
    implicitWidth: 520
    implicitHeight: 640
    readonly property alias model: profile

    ProfileScreenModel { id: profile }

    function save() {
        // The fields give up the keyboard before the request goes.
        screen.forceActiveFocus()
        profile.save(nameField.text, usernameField.text, bioField.text)
    }

    function openAvatarMenu() {
        Overlays.showAppSheet(avatarSheet, { properties: { actions: profile.avatarActions() } }, function(value) {
            if (value === "change")
                profile.changeAvatar()
            else if (value === "remove")
                profile.removeAvatar()
        })
    }

    Component {
        id: avatarSheet
        ProfileAvatarSheet {}
    }

    component FieldError: Text {
        x: 16
        width: parent.width - 32
        visible: text.length > 0
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: 12
        color: Theme.error
    }

    AppBar {
        id: bar
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        title: "Профиль"
        scrolledUnder: !flick.atYBeginning
        AppIconButton {
            objectName: "profilePrivacyButton"
            iconName: "lock"
            tooltip: "Приватность"
            onClicked: Overlays.showAppModal("PrivacySettingsScreen")
        }
    }

    Flickable {
        id: flick
        anchors.top: bar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        contentHeight: form.implicitHeight + 48
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: AppScrollBar {}

        Column {
            id: form
            objectName: "profileForm"
            y: 24
            width: Math.min(480, flick.width - 48)
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 12

            Item {
                width: parent.width
                height: 104
                AppAvatar {
                    id: avatar
                    objectName: "profileAvatar"
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 96
                    height: 96
                    radius: 48
                    initials: profile.initials
                    avatarId: profile.avatarId
                    avatarUrl: profile.avatarUrl
                }
                AbstractButton {
                    id: camera
                    objectName: "profileCameraButton"
                    x: avatar.x + avatar.width - width + 2
                    y: avatar.y + avatar.height - height + 2
                    width: 34
                    height: 34
                    hoverEnabled: true
                    onClicked: screen.openAvatarMenu()
                    background: Rectangle {
                        radius: width / 2
                        color: Theme.primary
                        border.width: 2
                        border.color: Theme.background
                        Rectangle {
                            anchors.fill: parent
                            radius: parent.radius
                            color: "white"
                            opacity: camera.pressed ? 0.15 : camera.hovered ? 0.1 : 0
                        }
                    }
                    contentItem: Item {
                        AppIcon {
                            anchors.centerIn: parent
                            name: "camera"
                            size: 18
                            color: "white"
                        }
                    }
                }
            }

            Column {
                width: parent.width
                spacing: 4
                AppTextField {
                    id: nameField
                    objectName: "profileNameField"
                    width: parent.width
                    label: "Имя"
                    limit: InputLimits.ownName
                    iconName: "user"
                    text: profile.initialName
                    inputMethodHints: Qt.ImhNone
                    onAccepted: screen.save()
                }
                FieldError { objectName: "profileNameError"; text: profile.nameError }
            }
            Column {
                width: parent.width
                spacing: 4
                AppTextField {
                    id: usernameField
                    objectName: "profileUsernameField"
                    width: parent.width
                    label: "Имя пользователя"
                    limit: InputLimits.username
                    iconName: "at-sign"
                    text: profile.initialUsername
                    inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhPreferLowercase
                    onAccepted: screen.save()
                }
                FieldError { objectName: "profileUsernameError"; text: profile.usernameError }
            }
            Column {
                width: parent.width
                spacing: 4
                Rectangle {
                    width: parent.width
                    height: Math.max(56, Math.min(bioField.implicitHeight, bioField.lineHeight * 3 + 30))
                    radius: Theme.inputRadius
                    color: Theme.inputFill
                    border.width: bioField.activeFocus ? Theme.inputFocusedOutlineWidth : 1
                    border.color: bioField.activeFocus ? Theme.primary : Theme.inputOutline
                    AppIcon {
                        x: 12
                        y: 16
                        name: "info"
                        size: 24
                        color: Theme.textSecondary
                    }
                    Text {
                        x: 48
                        y: bioField.activeFocus || bioField.length > 0 ? 8 : 18
                        textFormat: Text.PlainText
                        text: "О себе"
                        color: bioField.activeFocus ? Theme.primary : Theme.textSecondary
                        font.pixelSize: bioField.activeFocus || bioField.length > 0 ? 12 : 16
                    }
                    Flickable {
                        id: bioFlick
                        x: 48
                        y: 24
                        width: parent.width - 60
                        height: parent.height - 28
                        contentHeight: bioField.implicitHeight
                        clip: true
                        boundsBehavior: Flickable.StopAtBounds
                        TextArea.flickable: TextArea {
                            id: bioField
                            objectName: "profileBioField"
                            InputBound { objectName: "profileBioFieldBound"; target: bioField; limit: profile.bioLimit }
                            readonly property real lineHeight: font.pixelSize * 1.3
                            text: profile.initialBio
                            wrapMode: TextEdit.Wrap
                            padding: 0
                            leftPadding: 0
                            rightPadding: 0
                            topPadding: 2
                            font.pixelSize: 16
                            color: Theme.onSurface
                            selectionColor: Theme.primary
                            selectedTextColor: Theme.onPrimary
                            background: null
                        }
                    }
                }
                Text {
                    objectName: "profileBioCounter"
                    width: parent.width - 16
                    horizontalAlignment: Text.AlignRight
                    textFormat: Text.PlainText
                    text: bioField.length + "/" + profile.bioLimit
                    font.pixelSize: 12
                    color: Theme.textSecondary
                }
            }

            AppButton {
                id: saveButton
                objectName: "profileSaveButton"
                width: parent.width
                text: profile.saving ? "" : "Сохранить"
                enabled: !profile.saving
                onClicked: screen.save()
                BusyIndicator {
                    objectName: "profileSaveSpinner"
                    anchors.centerIn: parent
                    width: 22
                    height: 22
                    visible: profile.saving
                    running: visible
                }
            }
        }
    }
}
