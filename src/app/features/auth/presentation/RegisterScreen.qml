import QtQuick
import QtQuick.Controls
import Zelvo

// Registration, pushed above the sign-in page: a plain page with a title
// bar and the form, centred.
FocusScope {
    id: page
    objectName: "RegisterScreen"
    readonly property RegisterForm form: registerForm

    RegisterForm {
        id: registerForm
        controller: App.auth
        name: nameField.text
        username: usernameField.text
        email: emailField.text
        password: passwordField.text
        consent: consentRow.checked
        onLeaveFields: focusSink.forceActiveFocus()
    }

    Item {
        id: focusSink
        focus: true
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.background
    }

    AppBar {
        id: bar
        width: parent.width
        title: "Регистрация"
        scrolledUnder: flick.contentY > 0
        z: 1
    }

    Flickable {
        id: flick
        anchors.top: bar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        contentWidth: width
        contentHeight: Math.max(height, column.height + 48)
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: AppScrollBar {}

        Column {
            id: column
            width: Math.min(420, flick.width - 48)
            x: (flick.width - width) / 2
            y: (flick.contentHeight - height) / 2
            spacing: 14

            BrandMark {
                anchors.horizontalCenter: parent.horizontalCenter
                size: 64
                width: 64
                height: 64
            }
            Item { width: 1; height: 2 }
            ErrorBanner {
                objectName: "registerBanner"
                visible: registerForm.bannerVisible
                width: column.width
                message: registerForm.bannerText
            }
            AuthField {
                id: nameField
                fieldName: "registerName"
                width: column.width
                label: "Имя"
                limit: InputLimits.ownName
                iconName: "user"
                errorText: registerForm.nameError
                onAccepted: usernameField.field.forceActiveFocus()
            }
            AuthField {
                id: usernameField
                fieldName: "registerUsername"
                width: column.width
                label: "Имя пользователя (@username)"
                limit: InputLimits.username
                helperText: "Латиница, цифры и _, от 3 символов"
                iconName: "at-sign"
                inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
                errorText: registerForm.usernameError
                onAccepted: emailField.field.forceActiveFocus()
            }
            AuthField {
                id: emailField
                fieldName: "registerEmail"
                width: column.width
                label: "Email"
                limit: InputLimits.email
                iconName: "mail"
                inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
                errorText: registerForm.emailError
                onAccepted: passwordField.field.forceActiveFocus()
            }
            AuthField {
                id: passwordField
                fieldName: "registerPassword"
                width: column.width
                label: "Пароль"
                helperText: "Минимум 8 символов"
                iconName: "lock"
                echoMode: registerForm.passwordHidden ? TextInput.Password : TextInput.Normal
                inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                errorText: registerForm.passwordError
                onAccepted: registerForm.submit()
                trailing: AppIconButton {
                    objectName: "registerPasswordToggle"
                    iconName: registerForm.passwordToggleIcon
                    size: 40
                    onClicked: registerForm.togglePasswordHidden()
                }
            }
            ConsentCheckbox {
                id: consentRow
                width: column.width
                text: registerForm.consentText
                onLinkActivated: (link) => registerForm.openLink(link)
            }
            AuthSubmitButton {
                objectName: "registerSubmit"
                width: column.width
                label: "Создать аккаунт"
                busy: registerForm.submitting
                enabled: registerForm.submitEnabled
                onClicked: registerForm.submit()
            }
            AuthTextButton {
                objectName: "registerToLogin"
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Уже есть аккаунт? Войти"
                color: Theme.primary
                onClicked: App.router.pop()
            }
        }
    }

    // The consent row: a compact box and the sentence with its two links.
    component ConsentCheckbox: Row {
        id: consent
        property alias checked: box.checked
        property alias text: sentence.text
        signal linkActivated(string link)
        spacing: 10

        CheckBox {
            id: box
            objectName: "consentBox"
            implicitWidth: 22
            implicitHeight: 22
            padding: 0
            focusPolicy: Qt.NoFocus
            indicator: Rectangle {
                implicitWidth: 18
                implicitHeight: 18
                anchors.centerIn: parent
                radius: 4
                color: box.checked ? Theme.primary : "transparent"
                border.width: box.checked ? 0 : 2
                border.color: Theme.onSurfaceVariant
                AppIcon {
                    anchors.centerIn: parent
                    visible: box.checked
                    name: "check"
                    size: 16
                    color: Theme.onPrimary
                }
            }
            contentItem: Item {}
        }
        Text {
            id: sentence
            objectName: "consentText"
            // Our own fixed sentence; the links are "terms" and "privacy".
            property bool appOwnText: true
            width: consent.width - box.width - consent.spacing
            textFormat: Text.StyledText
            wrapMode: Text.Wrap
            color: Theme.onSurface
            linkColor: Theme.primary
            font.pixelSize: 12
            lineHeight: 1.2
            onLinkActivated: (link) => consent.linkActivated(link)

            HoverHandler {
                cursorShape: sentence.hoveredLink.length > 0 ? Qt.PointingHandCursor : Qt.ArrowCursor
            }
        }
    }
}
