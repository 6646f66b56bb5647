import QtQuick
import QtQuick.Controls
import Zelvo

// The messages of one conversation waiting for their time: cancel one, or
// schedule a text (date, then time, then the text). Shown in an app modal.
Item {
    id: screen
    objectName: "scheduledMessagesScreen"
    property var conversationId
    readonly property alias model: scheduled

    implicitWidth: 480
    implicitHeight: 560

    ScheduledMessagesModel {
        id: scheduled
        conversationId: screen.conversationId ? screen.conversationId : 0
        onCancelFailed: (message) => Overlays.showSnackBar(message)
        onScheduleFailed: (message) => Overlays.showSnackBar(DisplayText.cut(message))
        onStepChanged: screen.showStep()
    }
    Component.onCompleted: scheduled.start()

    // Each step's picker closes with its value, or undefined when dismissed.
    function showStep() {
        if (scheduled.step === "date") {
            Overlays.showAppModal(datePicker, { maxWidth: 360, fitContent: true, properties: {
                firstDate: scheduled.firstDate, initialDate: scheduled.initialDate, lastDate: scheduled.lastDate } },
                function (value) { if (value === undefined) scheduled.dismiss(); else scheduled.pickDateText(value) })
        } else if (scheduled.step === "time") {
            Overlays.showAppModal(timePicker, { maxWidth: 320, fitContent: true, properties: {
                hour: scheduled.initialHour, minute: scheduled.initialMinute } },
                function (value) { if (value === undefined) scheduled.dismiss(); else scheduled.pickTime(value.hour, value.minute) })
        } else if (scheduled.step === "text") {
            Overlays.showAppModal(textDialog, { maxWidth: 420, fitContent: true, properties: { title: scheduled.dialogTitle } },
                function (value) { if (value === undefined) scheduled.dismiss(); else scheduled.submitText(value) })
        }
    }

    Component { id: datePicker; ScheduledDatePicker {} }
    Component { id: timePicker; ScheduledTimePicker {} }
    Component { id: textDialog; ScheduledTextDialog {} }

    AppBar {
        id: bar
        width: parent.width
        title: "Отложенные сообщения"
        scrolledUnder: !list.atYBeginning
    }

    Item {
        anchors.top: bar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom

        BusyIndicator {
            objectName: "scheduledSpinner"
            anchors.centerIn: parent
            visible: scheduled.loading
            running: visible
        }
        EmptyState {
            objectName: "scheduledEmpty"
            anchors.fill: parent
            visible: !scheduled.loading && scheduled.count === 0
            iconName: "clock"
            title: "Нет отложенных сообщений"
            subtitle: "Наберите текст и выберите время отправки"
        }
        AppListView {
            id: list
            objectName: "scheduledList"
            anchors.fill: parent
            visible: !scheduled.loading && scheduled.count > 0
            model: scheduled
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: AppScrollBar {}
            delegate: Item {
                id: entry
                required property string body
                required property string subtitle
                required property bool canCancel
                required property var itemId
                required property int index
                objectName: "scheduledRow_" + index
                width: list.width
                height: Math.max(64, texts.implicitHeight + 20)

                AppIcon {
                    id: lead
                    x: 16
                    anchors.verticalCenter: parent.verticalCenter
                    name: "clock"
                    size: 24
                    color: Theme.iconColor
                }
                Column {
                    id: texts
                    anchors.left: lead.right
                    anchors.leftMargin: 16
                    anchors.right: cancelButton.left
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 2
                    Text {
                        objectName: "scheduledBody"
                        width: parent.width
                        textFormat: Text.PlainText
                        text: entry.body
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                        font.pixelSize: 15
                        color: Theme.onSurface
                    }
                    Text {
                        objectName: "scheduledSubtitle"
                        width: parent.width
                        textFormat: Text.PlainText
                        text: entry.subtitle
                        elide: Text.ElideRight
                        font.pixelSize: 13
                        color: Theme.textSecondary
                    }
                }
                AppIconButton {
                    id: cancelButton
                    objectName: "scheduledCancel_" + entry.index
                    visible: entry.canCancel
                    anchors.right: parent.right
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    iconName: "x"
                    tooltip: "Отменить"
                    onClicked: scheduled.cancel(entry.itemId)
                }
            }
        }

        RoundButton {
            id: fab
            objectName: "scheduleButton"
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: 16
            width: 56
            height: 56
            onClicked: scheduled.begin()
            background: Rectangle {
                radius: 16
                color: Theme.primary
                Rectangle { anchors.fill: parent; radius: parent.radius; color: "white"; opacity: fab.pressed ? 0.12 : fab.hovered ? 0.08 : 0 }
            }
            contentItem: Item {
                AppIcon { anchors.centerIn: parent; name: "send-clock"; size: 24; color: Theme.onPrimary }
            }
        }
    }
}
