import QtQuick
import Zelvo

// A hairline divider.
Rectangle {
    implicitWidth: 1
    implicitHeight: Theme.dividerThickness
    color: Theme.divider
}
