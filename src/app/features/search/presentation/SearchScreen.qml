import QtQuick
import QtQuick.Controls
import Zelvo

// The full-page search on "/search": people and conversations by a text.
// Nothing in the application navigates here; the sidebar search is the one
// users reach.
Rectangle {
    id: page
    objectName: "SearchScreen"
    color: Theme.background

    SearchScreenState { id: screenState }

    // The top bar with the field as its title.
    Rectangle {
        id: bar
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: Theme.titleBarHeight
        color: Theme.surface

        ModalLeading {
            id: leading
            anchors.left: parent.left
            anchors.leftMargin: 8
            anchors.verticalCenter: parent.verticalCenter
        }
        TextField {
            id: field
            objectName: "searchScreenField"
            InputBound { objectName: "searchScreenFieldBound"; target: field; limit: InputLimits.searchQuery }
            anchors.left: leading.visible ? leading.right : parent.left
            anchors.leftMargin: leading.visible ? 8 : 16
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            background: null
            padding: 0
            font.pixelSize: Theme.titleFontSize
            color: Theme.onSurface
            selectionColor: Theme.primary
            selectedTextColor: Theme.onPrimary
            placeholderText: "Поиск людей и чатов…"
            placeholderTextColor: Theme.textSecondary
            EnterKey.type: Qt.EnterKeySearch
            onTextChanged: screenState.textChanged(text)
            Component.onCompleted: forceActiveFocus()
        }
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: Theme.dividerThickness
            color: Theme.divider
        }
    }

    Item {
        id: body
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: bar.bottom
        anchors.bottom: parent.bottom

        BusyIndicator {
            objectName: "searchScreenSpinner"
            anchors.centerIn: parent
            visible: screenState.loading
            running: visible
        }

        Column {
            objectName: "searchScreenHint"
            anchors.centerIn: parent
            visible: !screenState.loading && !screenState.hasResults
            spacing: 12
            readonly property color tint: Theme.onSurfaceVariant
            AppIcon {
                anchors.horizontalCenter: parent.horizontalCenter
                name: "search"
                size: 56
                color: parent.tint
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                textFormat: Text.PlainText
                text: "Введите имя или @username"
                font.pixelSize: 15
                color: parent.tint
            }
        }

        Text {
            objectName: "searchScreenNothing"
            anchors.centerIn: parent
            visible: !screenState.loading && screenState.empty
            textFormat: Text.PlainText
            text: "Ничего не найдено"
            font.pixelSize: 15
            color: Theme.onSurface
        }

        AppListView {
            id: list
            objectName: "searchScreenList"
            anchors.fill: parent
            visible: !screenState.loading && screenState.hasResults && !screenState.empty
            clip: true
            model: screenState.model
            ScrollBar.vertical: AppScrollBar {}
            delegate: Column {
                id: row
                required property int index
                required property string kind
                required property string section
                required property double itemId
                required property string title
                required property string subtitle
                required property string initials
                required property string avatarUrl
                required property bool firstInSection
                width: list.width

                Text {
                    objectName: "searchScreenSection"
                    visible: row.firstInSection
                    height: visible ? implicitHeight + 20 : 0
                    leftPadding: 16
                    topPadding: 12
                    verticalAlignment: Text.AlignVCenter
                    textFormat: Text.PlainText
                    text: row.section
                    font.pixelSize: 13
                    font.weight: Font.DemiBold
                    color: Theme.primary
                }

                Item {
                    objectName: "searchScreenRow" + row.index
                    width: parent.width
                    height: row.subtitle.length > 0 ? 64 : 56

                    Rectangle {
                        anchors.fill: parent
                        color: rowMouse.pressed ? Theme.splash : Theme.hover
                        visible: rowMouse.containsMouse || rowMouse.pressed
                    }
                    AppAvatar {
                        id: avatar
                        x: 16
                        anchors.verticalCenter: parent.verticalCenter
                        width: 40
                        height: 40
                        radius: 20
                        initials: row.initials
                        avatarId: row.itemId
                        avatarUrl: row.avatarUrl
                    }
                    Column {
                        anchors.left: avatar.right
                        anchors.leftMargin: 16
                        anchors.right: parent.right
                        anchors.rightMargin: 16
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 2
                        Text {
                            width: parent.width
                            textFormat: Text.PlainText
                            text: row.title
                            maximumLineCount: 1
                            elide: Text.ElideRight
                            font.pixelSize: 16
                            color: Theme.onSurface
                        }
                        Text {
                            width: parent.width
                            visible: row.subtitle.length > 0
                            textFormat: Text.PlainText
                            text: row.subtitle
                            maximumLineCount: 1
                            elide: Text.ElideRight
                            font.pixelSize: 14
                            color: Theme.textSecondary
                        }
                    }
                    MouseArea {
                        id: rowMouse
                        anchors.fill: parent
                        hoverEnabled: true
                        onClicked: {
                            if (row.kind === "conversation") screenState.openConversation(row.itemId)
                            else screenState.openUser(row.itemId)
                        }
                    }
                }
            }
        }
    }
}
