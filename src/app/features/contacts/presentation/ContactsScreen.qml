import QtQuick
import QtQuick.Controls
import Zelvo

// The contact list: registered people first (a tap opens the chat when the
// screen was given the action), then those to invite by SMS. Embedded in the
// chat list it draws its mode bar; as a page (from the settings) its app bar.
Rectangle {
    id: screen
    objectName: "ContactsScreen"
    // Takes a user id: opens the private chat with that contact.
    property var openChatAction: null
    property bool embedded: false
    property var backAction: null
    // Its own list unless one is given before it completes.
    property ContactsScreenModel model: ownModel
    readonly property ContactsScreenModel contacts: model

    implicitWidth: 480
    implicitHeight: 560
    color: Theme.background

    ContactsScreenModel { id: ownModel }
    Binding {
        target: screen.model
        property: "canOpenChat"
        value: !!screen.openChatAction
    }
    Connections {
        target: screen.model
        function onSnack(text) { Overlays.showSnackBar(text) }
    }
    Component.onCompleted: screen.model.start()

    function startImport() {
        Overlays.showDialog(importDialog, { maxWidth: 420 }, function(yes) {
            if (yes === true)
                screen.contacts.importConfirmed()
        })
    }

    Component {
        id: importDialog
        ContactsImportDialog {}
    }

    // The embedded form's bar: back to the chats, the title, and where an
    // address book exists the import menu.
    Rectangle {
        id: modeBar
        objectName: "contactsModeBar"
        visible: screen.embedded
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: screen.embedded ? 52 : 0
        color: Theme.surface

        AppIconButton {
            id: backButton
            objectName: "contactsBackButton"
            anchors.left: parent.left
            anchors.leftMargin: 6
            anchors.verticalCenter: parent.verticalCenter
            iconName: "arrow-left"
            tooltip: "К чатам"
            onClicked: if (screen.backAction) screen.backAction()
        }
        Text {
            objectName: "contactsModeTitle"
            textFormat: Text.PlainText
            anchors.left: backButton.right
            anchors.leftMargin: 8
            anchors.right: menuButton.visible ? menuButton.left : parent.right
            anchors.verticalCenter: parent.verticalCenter
            text: "Контакты"
            elide: Text.ElideRight
            font.pixelSize: 16
            font.weight: Font.DemiBold
            color: Theme.onSurface
        }
        AppIconButton {
            id: menuButton
            objectName: "contactsMenuButton"
            visible: screen.contacts.importAvailable
            anchors.right: parent.right
            anchors.rightMargin: 6
            anchors.verticalCenter: parent.verticalCenter
            iconName: "dots"
            onClicked: Overlays.showAppPopover(Overlays.anchorRectOf(menuButton), [
                    { value: "import", label: "Найти знакомых", icon: "user-search" },
                    { value: "forget", label: "Забыть импортированное", icon: "trash" }
                ], 260, { side: "below", align: "end" }, function(value) {
                    if (value === "import")
                        screen.startImport()
                    else if (value !== undefined)
                        screen.contacts.forgetImported()
                })
        }
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 0.5
            color: Theme.divider
        }
    }
    AppBar {
        id: bar
        visible: !screen.embedded
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: screen.embedded ? 0 : implicitHeight
        title: "Контакты"
        scrolledUnder: !list.atYBeginning
    }

    Item {
        id: body
        objectName: "contactsBody"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: screen.embedded ? modeBar.bottom : bar.bottom
        anchors.bottom: parent.bottom

        BusyIndicator {
            objectName: "contactsSpinner"
            anchors.centerIn: parent
            visible: screen.contacts.state === "loading"
            running: visible
        }
        AbstractButton {
            id: retry
            objectName: "contactsRetry"
            anchors.centerIn: parent
            visible: screen.contacts.state === "error"
            hoverEnabled: true
            implicitHeight: 40
            implicitWidth: retryLabel.implicitWidth + 32
            text: "Не удалось загрузить. Повторить"
            onClicked: screen.contacts.reload()
            background: Rectangle { radius: 8; color: retry.hovered ? Theme.hover : "transparent" }
            contentItem: Text {
                id: retryLabel
                textFormat: Text.PlainText
                text: retry.text
                color: Theme.primary
                font.pixelSize: 14
                font.weight: Font.DemiBold
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
        }
        Column {
            id: empty
            objectName: "contactsEmpty"
            anchors.centerIn: parent
            width: Math.min(parent.width - 48, 320)
            visible: screen.contacts.state === "empty"
            spacing: 10
            AppIcon {
                anchors.horizontalCenter: parent.horizontalCenter
                name: "users"
                size: 48
                color: Theme.emptyStateIcon
            }
            Text {
                objectName: "contactsEmptyTitle"
                width: parent.width
                textFormat: Text.PlainText
                text: "Контактов пока нет"
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                font.pixelSize: 16
                font.weight: Font.DemiBold
                color: Theme.onSurface
            }
            Text {
                objectName: "contactsEmptyText"
                width: parent.width
                textFormat: Text.PlainText
                text: screen.contacts.importAvailable
                      ? "Найдите знакомых из записной книжки или добавьте человека из профиля."
                      : "Добавьте человека из его профиля."
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                font.pixelSize: 13
                color: Theme.textSecondary
            }
            AppButton {
                objectName: "contactsEmptyImport"
                visible: screen.contacts.importAvailable
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Найти знакомых"
                onClicked: screen.startImport()
            }
        }
        AppListView {
            id: list
            objectName: "contactsList"
            anchors.fill: parent
            visible: screen.contacts.state === "list"
            model: screen.contacts
            clip: true
            reuseItems: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: AppScrollBar {}
            delegate: ContactTile {
                width: list.width
                onOpen: (userId) => { if (screen.openChatAction) screen.openChatAction(userId) }
                onInvite: (row) => screen.contacts.invite(row)
            }
        }
    }
}
