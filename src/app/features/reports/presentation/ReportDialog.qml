import QtQuick
import QtQuick.Controls
import Zelvo

// Reports a user, or one of their messages, with a reason from the
// service's list and an optional comment. Closes with true once sent.
Item {
    id: dialog
    objectName: "reportDialog"
    property var userId: 0
    property string userName: ""
    property var messageId
    readonly property alias model: report

    implicitWidth: 428
    implicitHeight: column.implicitHeight + 48

    ReportDialogModel {
        id: report
        userId: Number(dialog.userId)
        userName: dialog.userName
        messageId: dialog.messageId
        onSent: Overlays.close(dialog, true)
    }
    Component.onCompleted: report.start()

    Column {
        id: column
        x: 24
        y: 24
        width: dialog.width - 48
        spacing: 14
        Text {
            width: parent.width
            textFormat: Text.PlainText
            text: "Пожаловаться"
            font.pixelSize: 20
            font.weight: Font.DemiBold
            color: Theme.onSurface
        }
        Item {
            objectName: "reportLoading"
            visible: report.reasonsStatus === "loading"
            width: parent.width
            height: 64
            BusyIndicator { anchors.centerIn: parent; width: 32; height: 32; running: parent.visible }
        }
        Text {
            objectName: "reportLoadFailed"
            visible: report.reasonsStatus === "failed"
            width: parent.width
            textFormat: Text.PlainText
            text: "Не удалось загрузить список причин."
            wrapMode: Text.Wrap
            font.pixelSize: 14
            color: Theme.textSecondary
        }
        Flickable {
            id: content
            objectName: "reportContent"
            visible: report.reasonsStatus === "loaded"
            width: parent.width
            height: Math.min(contentHeight, 420)
            contentHeight: loaded.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: AppScrollBar {}
            Column {
                id: loaded
                width: content.width
                spacing: 2
                Text {
                    objectName: "reportHeadline"
                    width: parent.width
                    bottomPadding: 6
                    textFormat: Text.PlainText
                    text: report.headline
                    wrapMode: Text.Wrap
                    font.pixelSize: 13
                    color: Theme.textSecondary
                }
                Repeater {
                    model: report.reasons
                    delegate: AbstractButton {
                        id: reason
                        required property var modelData
                        required property int index
                        readonly property bool selected: report.chosen === modelData.value
                        objectName: "reportReason_" + modelData.value
                        width: loaded.width
                        height: 40
                        hoverEnabled: true
                        enabled: !report.sending
                        onClicked: report.choose(modelData.value)
                        background: Rectangle { radius: 8; color: reason.hovered ? Theme.hover : "transparent" }
                        contentItem: Item {
                            Rectangle {
                                id: radio
                                x: 6
                                anchors.verticalCenter: parent.verticalCenter
                                width: 20
                                height: 20
                                radius: 10
                                color: "transparent"
                                border.width: 2
                                border.color: reason.selected ? Theme.primary : Theme.textSecondary
                                Rectangle {
                                    anchors.centerIn: parent
                                    width: 10
                                    height: 10
                                    radius: 5
                                    visible: reason.selected
                                    color: Theme.primary
                                }
                            }
                            Text {
                                anchors.left: radio.right
                                anchors.leftMargin: 12
                                anchors.right: parent.right
                                anchors.verticalCenter: parent.verticalCenter
                                textFormat: Text.PlainText
                                text: reason.modelData.label
                                elide: Text.ElideRight
                                font.pixelSize: 15
                                color: Theme.onSurface
                            }
                        }
                    }
                }
                Item { width: 1; height: 8 }
                Rectangle {
                    width: parent.width
                    height: 96
                    radius: Theme.inputRadius
                    color: "transparent"
                    border.width: comment.activeFocus ? Theme.inputFocusedOutlineWidth : 1
                    border.color: report.error.length > 0 ? Theme.error
                                                          : (comment.activeFocus ? Theme.primary : Theme.inputOutline)
                    opacity: report.sending ? 0.6 : 1
                    Text {
                        x: 14
                        y: 6
                        textFormat: Text.PlainText
                        text: "Что произошло (необязательно)"
                        font.pixelSize: 11
                        color: comment.activeFocus ? Theme.primary : Theme.textSecondary
                    }
                    Flickable {
                        id: commentFlick
                        x: 14
                        y: 24
                        width: parent.width - 28
                        height: parent.height - 30
                        contentHeight: comment.implicitHeight
                        clip: true
                        boundsBehavior: Flickable.StopAtBounds
                        TextArea.flickable: TextArea {
                            id: comment
                            objectName: "reportComment"
                            InputBound { objectName: "reportCommentBound"; target: comment; limit: report.commentLimit }
                            enabled: !report.sending
                            wrapMode: TextEdit.Wrap
                            padding: 0
                            font.pixelSize: 15
                            color: Theme.onSurface
                            selectionColor: Theme.primary
                            selectedTextColor: Theme.onPrimary
                            background: null
                        }
                    }
                }
                Row {
                    width: parent.width
                    Text {
                        objectName: "reportError"
                        width: parent.width - counter.width
                        leftPadding: 12
                        textFormat: Text.PlainText
                        text: report.error
                        wrapMode: Text.Wrap
                        font.pixelSize: 12
                        color: Theme.error
                    }
                    Text {
                        id: counter
                        objectName: "reportCounter"
                        textFormat: Text.PlainText
                        text: comment.length + "/" + report.commentLimit
                        font.pixelSize: 12
                        color: Theme.textSecondary
                    }
                }
            }
        }
        Row {
            anchors.right: parent.right
            spacing: 8
            TextButton {
                objectName: "reportCancel"
                text: "Отмена"
                enabled: !report.sending
                onClicked: Overlays.close(dialog, false)
            }
            AppButton {
                objectName: "reportSend"
                implicitHeight: 40
                fillColor: Theme.error
                text: report.sending ? "" : "Отправить"
                enabled: report.canSend
                onClicked: report.submit(comment.text)
                BusyIndicator {
                    anchors.centerIn: parent
                    width: 16
                    height: 16
                    visible: report.sending
                    running: visible
                }
            }
        }
    }
}
