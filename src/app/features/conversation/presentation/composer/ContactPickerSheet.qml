import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zelvo

// Whom to send as a contact card: a search field over the users found.
// Closes with the chosen User, or with nothing.
Item {
    id: root
    objectName: "contactPickerSheet"
    implicitWidth: 460
    implicitHeight: Math.max(320, (Window.height > 0 ? Window.height : 700) * 0.6)

    ContactPickerState { id: picker }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 10

        AppTextField {
            id: query
            objectName: "contactSearchField"
            Layout.fillWidth: true
            hint: "Кого отправить? Имя или @username…"
            limit: InputLimits.searchQuery
            iconName: "search"
            onTextChanged: picker.queryChanged(text)
            Component.onCompleted: forceActiveFocus()
        }

        AppListView {
            objectName: "contactList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: picker
            delegate: ItemDelegate {
                id: row
                objectName: "contactRow"
                required property int index
                required property double userId
                required property string name
                required property string subtitle
                required property string initial
                required property string avatarUrl
                width: ListView.view.width
                height: 56
                background: Rectangle { color: row.hovered ? Theme.hover : "transparent"; radius: 8 }
                contentItem: RowLayout {
                    spacing: 12
                    AppAvatar {
                        Layout.preferredWidth: 36
                        Layout.preferredHeight: 36
                        radius: 18
                        initials: row.initial
                        avatarId: row.userId
                        avatarUrl: row.avatarUrl
                    }
                    Column {
                        Layout.fillWidth: true
                        spacing: 1
                        Text {
                            width: parent.width
                            textFormat: Text.PlainText
                            text: row.name
                            elide: Text.ElideRight
                            font.pixelSize: 15
                            color: Theme.onSurface
                        }
                        Text {
                            width: parent.width
                            visible: row.subtitle.length > 0
                            textFormat: Text.PlainText
                            text: row.subtitle
                            elide: Text.ElideRight
                            font.pixelSize: 13
                            color: Theme.textSecondary
                        }
                    }
                }
                onClicked: Overlays.close(root, picker.userAt(row.index))
            }
        }
    }
}
