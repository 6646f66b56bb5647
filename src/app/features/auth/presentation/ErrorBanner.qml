import QtQuick
import Zelvo

// Why the last attempt failed, above the form's fields.
Rectangle {
    id: banner
    property string message

    implicitHeight: row.implicitHeight + 24
    radius: 12
    color: AuthPalette.errorContainer

    Row {
        id: row
        x: 12
        y: 12
        width: banner.width - 24
        spacing: 10

        AppIcon {
            name: "alert-circle"
            size: 20
            color: AuthPalette.onErrorContainer
        }
        Text {
            textFormat: Text.PlainText
            objectName: "errorBannerText"
            width: row.width - 30
            anchors.verticalCenter: parent.verticalCenter
            text: banner.message
            color: AuthPalette.onErrorContainer
            font.pixelSize: 14
            wrapMode: Text.Wrap
        }
    }
}
