import QtQuick
import QtQuick.Controls
import Zelvo

// Sign-in: the form on a frosted card over the glowing backdrop.
FocusScope {
    id: page
    objectName: "LoginScreen"
    readonly property LoginForm form: loginForm

    LoginForm {
        id: loginForm
        controller: App.auth
        email: emailField.text
        password: passwordField.text
        onLeaveFields: focusSink.forceActiveFocus()
    }

    Item {
        id: focusSink
        focus: true
    }

    AuthBackdrop {
        id: backdrop
        anchors.fill: parent

        Flickable {
            id: flick
            anchors.fill: parent
            contentWidth: width
            contentHeight: Math.max(height, card.height + 48)
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: AppScrollBar {}

            GlassCard {
                id: card
                backdrop: backdrop.surface
                width: Math.min(420, flick.width - 48)
                x: (flick.width - width) / 2
                y: (flick.contentHeight - height) / 2

                Column {
                    id: column
                    width: card.width
                    padding: 28
                    spacing: 0
                    readonly property real inner: width - 2 * padding

                    BrandMark {
                        anchors.horizontalCenter: parent.horizontalCenter
                        size: 88
                        width: 88
                        height: 88
                    }
                    Item { width: 1; height: 18 }
                    GradientText {
                        objectName: "loginTitle"
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: App.title
                        pixelSize: 28
                        weight: Font.Bold
                        width: implicitWidth
                        height: implicitHeight
                    }
                    Item { width: 1; height: 6 }
                    Text {
                        textFormat: Text.PlainText
                        width: column.inner
                        horizontalAlignment: Text.AlignHCenter
                        text: "Вход в аккаунт"
                        color: Theme.onSurfaceVariant
                        font.pixelSize: 15
                    }
                    Item { width: 1; height: 24 }
                    ErrorBanner {
                        objectName: "loginBanner"
                        visible: loginForm.bannerVisible
                        width: column.inner
                        message: loginForm.bannerText
                    }
                    Item { width: 1; height: loginForm.bannerVisible ? 16 : 0 }
                    AuthField {
                        id: emailField
                        fieldName: "loginEmail"
                        width: column.inner
                        label: "Email"
                        limit: InputLimits.email
                        iconName: "at-sign"
                        inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
                        errorText: loginForm.emailError
                        onAccepted: passwordField.field.forceActiveFocus()
                    }
                    Item { width: 1; height: 14 }
                    AuthField {
                        id: passwordField
                        fieldName: "loginPassword"
                        width: column.inner
                        label: "Пароль"
                        iconName: "lock"
                        echoMode: loginForm.passwordHidden ? TextInput.Password : TextInput.Normal
                        inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                        errorText: loginForm.passwordError
                        onAccepted: loginForm.submit()
                        trailing: AppIconButton {
                            objectName: "loginPasswordToggle"
                            iconName: loginForm.passwordToggleIcon
                            size: 40
                            onClicked: loginForm.togglePasswordHidden()
                        }
                    }
                    Item { width: 1; height: 22 }
                    AuthSubmitButton {
                        objectName: "loginSubmit"
                        width: column.inner
                        label: "Войти"
                        busy: loginForm.submitting
                        enabled: loginForm.submitEnabled
                        onClicked: loginForm.submit()
                    }
                    Item { width: 1; height: 12 }
                    AuthTextButton {
                        objectName: "loginToRegister"
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: "Нет аккаунта? Создать"
                        color: Theme.primary
                        onClicked: App.router.push("/register")
                    }
                    AuthTextButton {
                        objectName: "loginForgot"
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: "Забыли пароль?"
                        color: Theme.onSurfaceVariant
                        onClicked: resetDialog.openWith(loginForm.resetPrefill())
                    }
                    Item { width: 1; height: 10 }
                    Text {
                        textFormat: Text.PlainText
                        width: column.inner
                        horizontalAlignment: Text.AlignHCenter
                        text: "build v2.0.0"
                        color: Theme.onSurfaceVariant
                        font.pixelSize: 12
                    }
                }
            }
        }
    }

    // By its file, so the dialog is compiled when first asked for.
    Loader {
        id: resetDialog
        active: false
        source: "ForgotPasswordDialog.qml"
        function openWith(prefill) {
            active = true
            item.openWith(prefill)
        }
        Connections {
            target: resetDialog.item
            function onSubmitted(text) { loginForm.sendPasswordReset(text) }
        }
    }
}
