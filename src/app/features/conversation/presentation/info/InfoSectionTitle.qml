import QtQuick
import Zelvo

// A section caption of the info screen, in capitals.
Text {
    property string caption
    leftPadding: 16
    rightPadding: 16
    topPadding: 14
    bottomPadding: 6
    textFormat: Text.PlainText
    text: caption.toUpperCase()
    elide: Text.ElideRight
    font.pixelSize: 11
    font.weight: Font.DemiBold
    font.letterSpacing: 0.6
    color: Theme.textSecondary
}
