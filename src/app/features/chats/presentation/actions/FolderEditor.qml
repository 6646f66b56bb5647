import QtQuick
import QtQuick.Controls
import Zelvo

// The folder editor's sheet: the name, a checklist of the chats of the main
// list and "Удалить" / "Сохранить". Nothing is saved before "Сохранить";
// a failed save or delete keeps the sheet open with every edit.
Item {
    id: editor
    objectName: "folderEditor"

    // 0: a new folder.
    property double folderId: 0
    readonly property alias model: editorModel

    implicitWidth: 460
    implicitHeight: (Window.window ? Window.window.height : 600) * 0.7

    FolderEditorModel {
        id: editorModel
        onCloseRequested: Overlays.close(editor, true)
    }

    Component.onCompleted: {
        editorModel.begin(folderId)
        nameField.text = editorModel.initialName
        if (!editorModel.editing)
            nameField.forceActiveFocus()
    }

    AppTextField {
        id: nameField
        objectName: "folderNameField"
        x: 20
        y: 16
        width: editor.width - 40
        label: "Название папки"
        limit: InputLimits.folderName
        enabled: !editorModel.busy
        onAccepted: editorModel.save(text)
    }

    AppListView {
        id: checklist
        objectName: "folderChecklist"
        anchors.top: nameField.bottom
        anchors.topMargin: 12
        anchors.bottom: buttons.top
        anchors.bottomMargin: 12
        width: editor.width
        clip: true
        model: editorModel
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: AppScrollBar {}

        delegate: AbstractButton {
            id: rowButton
            required property int index
            required property double conversationId
            required property string title
            required property bool isChosen

            objectName: "folderCandidate_" + conversationId
            width: checklist.width
            height: 40
            hoverEnabled: true
            enabled: !editorModel.busy
            onClicked: editorModel.toggle(index)

            background: Rectangle { color: rowButton.hovered ? Theme.hover : "transparent" }
            contentItem: Item {
                Rectangle {
                    id: box
                    x: 20
                    anchors.verticalCenter: parent.verticalCenter
                    width: 18
                    height: 18
                    radius: 4
                    color: rowButton.isChosen ? Theme.primary : "transparent"
                    border.width: rowButton.isChosen ? 0 : 2
                    border.color: Theme.textSecondary
                    AppIcon {
                        anchors.centerIn: parent
                        visible: rowButton.isChosen
                        name: "check"
                        size: 14
                        color: "white"
                    }
                }
                Text {
                    anchors.left: box.right
                    anchors.leftMargin: 14
                    anchors.right: parent.right
                    anchors.rightMargin: 20
                    anchors.verticalCenter: parent.verticalCenter
                    text: rowButton.title
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.pixelSize: 15
                    color: Theme.onSurface
                }
            }
        }
    }

    Item {
        id: buttons
        anchors.bottom: parent.bottom
        // Above the on-screen keyboard where there is one.
        anchors.bottomMargin: 16 + Qt.inputMethod.keyboardRectangle.height
        x: 20
        width: editor.width - 40
        height: 44

        AbstractButton {
            id: deleteButton
            objectName: "folderDelete"
            visible: editorModel.editing
            enabled: !editorModel.busy
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            implicitWidth: deleteText.implicitWidth + 32
            implicitHeight: 40
            hoverEnabled: true
            onClicked: editorModel.remove()
            background: Rectangle { radius: 10; color: deleteButton.hovered ? Theme.hover : "transparent" }
            contentItem: Text {
                id: deleteText
                text: "Удалить"
                textFormat: Text.PlainText
                font.pixelSize: 14
                font.weight: Font.DemiBold
                color: Theme.error
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
        }
        AppButton {
            objectName: "folderSave"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            implicitHeight: 40
            enabled: !editorModel.busy
            text: "Сохранить"
            onClicked: editorModel.save(nameField.text)
        }
    }
}
