import QtQuick
import Zelvo

// The full-width filled button of a form: a small progress circle in
// place of its text while the request runs.
AppButton {
    id: control
    property string label
    property bool busy: false

    text: busy ? "" : label

    AuthProgressRing {
        objectName: control.objectName + "Busy"
        anchors.centerIn: parent
        visible: control.busy
        size: 22
        stroke: 2.5
        color: Theme.primary
    }
}
