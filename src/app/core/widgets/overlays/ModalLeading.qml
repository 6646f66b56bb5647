import QtQuick
import Zelvo

// The start of an app bar: a close button inside a modal card, a back
// button on a page that can go back, nothing otherwise.
AppIconButton {
    id: control
    objectName: "modalLeading"
    // Read again when the button is placed somewhere else.
    readonly property Item placedIn: parent
    iconName: placedIn, Overlays.leadingIconAt(control)
    tooltip: placedIn, Overlays.leadingTooltipAt(control)
    visible: iconName.length > 0
    size: 40
    color: Theme.onSurface
    onClicked: Overlays.goBack(control)
}
