import QtQuick
import QtQuick.Controls
import Zelvo

// A small month calendar; closes with the chosen date ("yyyy-MM-dd").
Item {
    id: picker
    objectName: "scheduledDatePicker"
    property string firstDate
    property string initialDate
    property string lastDate
    readonly property alias model: days

    implicitWidth: 340
    implicitHeight: column.implicitHeight + 32

    DatePickerModel { id: days }
    Component.onCompleted: days.configureText(firstDate, initialDate, lastDate)

    Column {
        id: column
        x: 16
        y: 16
        width: picker.width - 32
        spacing: 8

        Text {
            textFormat: Text.PlainText
            text: days.selectedLabel
            font.pixelSize: 20
            font.weight: Font.DemiBold
            color: Theme.onSurface
        }
        Row {
            width: parent.width
            AppIconButton {
                objectName: "datePickerBack"
                iconName: "chevron-left"
                enabled: days.canGoBack
                opacity: enabled ? 1 : 0.3
                onClicked: days.previousMonth()
            }
            Text {
                width: parent.width - 80
                height: 40
                textFormat: Text.PlainText
                text: days.monthTitle
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                font.pixelSize: 15
                font.weight: Font.DemiBold
                color: Theme.onSurface
            }
            AppIconButton {
                objectName: "datePickerForward"
                iconName: "chevron-right"
                enabled: days.canGoForward
                opacity: enabled ? 1 : 0.3
                onClicked: days.nextMonth()
            }
        }
        Grid {
            columns: 7
            width: parent.width
            Repeater {
                model: ["Пн", "Вт", "Ср", "Чт", "Пт", "Сб", "Вс"]
                Text {
                    required property string modelData
                    width: column.width / 7
                    height: 24
                    textFormat: Text.PlainText
                    text: modelData
                    horizontalAlignment: Text.AlignHCenter
                    font.pixelSize: 12
                    color: Theme.textSecondary
                }
            }
            Repeater {
                model: days
                AbstractButton {
                    id: dayCell
                    required property int index
                    required property int day
                    required property bool inMonth
                    required property bool enabled
                    required property bool selected
                    required property bool today
                    objectName: "dateCell_" + index
                    width: column.width / 7
                    height: 40
                    hoverEnabled: enabled
                    onClicked: days.select(index)
                    background: Rectangle {
                        anchors.centerIn: parent
                        width: 36
                        height: 36
                        radius: 18
                        color: dayCell.selected && dayCell.inMonth ? Theme.primary
                             : dayCell.hovered ? Theme.hover : "transparent"
                        border.width: dayCell.today && !dayCell.selected && dayCell.inMonth ? 1 : 0
                        border.color: Theme.primary
                    }
                    contentItem: Text {
                        textFormat: Text.PlainText
                        visible: dayCell.inMonth
                        text: dayCell.day
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        font.pixelSize: 14
                        color: dayCell.selected ? Theme.onPrimary : Theme.onSurface
                        opacity: dayCell.enabled ? 1 : 0.35
                    }
                }
            }
        }
        ScheduledDialogButtons {
            width: parent.width
            okText: "OK"
            onCancel: Overlays.dismiss(picker)
            onOk: Overlays.close(picker, days.selectedDate)
        }
    }
}
