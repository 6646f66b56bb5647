import QtQuick
import Zelvo

// A page covered by another (or revealed again) neither moves nor fades;
// it stays visible until the other page's transition is over.
Transition {
    PauseAnimation { duration: Motion.pageMs }
}
