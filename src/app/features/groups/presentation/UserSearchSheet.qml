import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zelvo

// Finds one person by name or @username; closes with {id, name} of the
// tapped row, or with nothing when dismissed.
Item {
    id: root
    objectName: "userSearchSheet"
    implicitWidth: 460
    implicitHeight: Math.max(320, (Window.height > 0 ? Window.height : 700) * 0.6)

    UserSearchSheetState { id: search }
    readonly property alias search: search

    Component.onDestruction: search.close()

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 10

        AppTextField {
            objectName: "userSearchField"
            Layout.fillWidth: true
            hint: "Имя или @username…"
            limit: InputLimits.searchQuery
            iconName: "search"
            onTextChanged: search.textChanged(text)
            Component.onCompleted: forceActiveFocus()
        }

        AppListView {
            objectName: "userSearchList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: search.model
            ScrollBar.vertical: AppScrollBar {}
            delegate: ItemDelegate {
                id: row
                objectName: "userSearchRow" + index
                required property int index
                required property double userId
                required property string name
                required property string initials
                required property string avatarUrl
                required property string handle
                width: ListView.view.width
                height: 56
                background: Rectangle { color: row.hovered ? Theme.hover : "transparent"; radius: 8 }
                contentItem: RowLayout {
                    spacing: 12
                    AppAvatar {
                        Layout.preferredWidth: 40
                        Layout.preferredHeight: 40
                        radius: 20
                        initials: row.initials
                        avatarId: row.userId
                        avatarUrl: row.avatarUrl
                    }
                    Column {
                        Layout.fillWidth: true
                        spacing: 1
                        Text {
                            width: parent.width
                            textFormat: Text.PlainText
                            text: DisplayText.cut(row.name)
                            elide: Text.ElideRight
                            font.pixelSize: 15
                            color: Theme.onSurface
                        }
                        Text {
                            width: parent.width
                            visible: row.handle.length > 0
                            textFormat: Text.PlainText
                            text: row.handle
                            elide: Text.ElideRight
                            font.pixelSize: 13
                            color: Theme.textSecondary
                        }
                    }
                }
                onClicked: {
                    const user = search.pick(row.index)
                    if (user.id !== undefined)
                        Overlays.close(root, user)
                }
            }
        }
    }
}
