import QtQuick
import Zelvo

// A page entering the navigator: fades in while rising by 1.5 % of its
// height (ease-out cubic).
Transition {
    property real pageHeight: 0

    NumberAnimation {
        property: "opacity"
        from: 0
        to: 1
        duration: Motion.pageMs
        easing.type: Easing.OutCubic
    }
    NumberAnimation {
        property: "y"
        from: Motion.pageOffset * pageHeight
        to: 0
        duration: Motion.pageMs
        easing.type: Easing.OutCubic
    }
}
