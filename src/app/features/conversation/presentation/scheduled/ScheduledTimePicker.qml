import QtQuick
import QtQuick.Controls
import Zelvo

// Hour and minute wheels; closes with {hour, minute}.
Item {
    id: picker
    objectName: "scheduledTimePicker"
    property int hour: 0
    property int minute: 0
    readonly property alias model: time

    implicitWidth: 300
    implicitHeight: column.implicitHeight + 32

    TimePickerModel { id: time; hour: picker.hour; minute: picker.minute }

    Column {
        id: column
        x: 16
        y: 16
        width: picker.width - 32
        spacing: 8

        Text {
            textFormat: Text.PlainText
            text: time.text
            font.pixelSize: 28
            font.weight: Font.DemiBold
            color: Theme.onSurface
            anchors.horizontalCenter: parent.horizontalCenter
        }
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 16
            Tumbler {
                id: hours
                objectName: "hourTumbler"
                model: 24
                visibleItemCount: 5
                currentIndex: picker.hour
                onCurrentIndexChanged: time.hour = currentIndex
                delegate: Text {
                    required property int index
                    textFormat: Text.PlainText
                    text: (index < 10 ? "0" : "") + index
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    font.pixelSize: 18
                    color: Theme.onSurface
                    opacity: 1.0 - Math.abs(Tumbler.displacement) / 3
                }
            }
            Text { textFormat: Text.PlainText; text: ":"; font.pixelSize: 22; color: Theme.onSurface; anchors.verticalCenter: parent.verticalCenter }
            Tumbler {
                id: minutes
                objectName: "minuteTumbler"
                model: 60
                visibleItemCount: 5
                currentIndex: picker.minute
                onCurrentIndexChanged: time.minute = currentIndex
                delegate: Text {
                    required property int index
                    textFormat: Text.PlainText
                    text: (index < 10 ? "0" : "") + index
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    font.pixelSize: 18
                    color: Theme.onSurface
                    opacity: 1.0 - Math.abs(Tumbler.displacement) / 3
                }
            }
        }
        ScheduledDialogButtons {
            width: parent.width
            okText: "OK"
            onCancel: Overlays.dismiss(picker)
            onOk: Overlays.close(picker, { hour: time.hour, minute: time.minute })
        }
    }
}
