import QtQuick
import Zelvo

// A page leaving the navigator: its entrance played backwards. Going from
// 1 to 0, Qt's out-cubic easing is the entrance's ease-in-cubic reverse curve.
Transition {
    property real pageHeight: 0

    NumberAnimation {
        property: "opacity"
        from: 1
        to: 0
        duration: Motion.pageMs
        easing.type: Easing.OutCubic
    }
    NumberAnimation {
        property: "y"
        from: 0
        to: Motion.pageOffset * pageHeight
        duration: Motion.pageMs
        easing.type: Easing.OutCubic
    }
}
