import QtQuick
import Zelvo

// A left-button tap handler whose taps and long presses hold on a busy
// machine (see PressHold): clicked() for a tap, held() for a long press,
// never both for one press.
TapHandler {
    id: handler
    // False: every release is a tap.
    property alias holdEnabled: judge.holdEnabled
    signal clicked()
    signal held()

    acceptedButtons: Qt.LeftButton
    // The judge tells a hold; this handler only reports each release inside
    // with how long its event says the button was down.
    longPressThreshold: 3600
    onPressedChanged: pressed ? judge.press() : judge.cancel()
    onTapped: (eventPoint) => judge.release(eventPoint.timeHeld)
    onCanceled: judge.cancel()

    readonly property PressHold judge: PressHold {
        id: judge
        onTapped: handler.clicked()
        onLongPressed: handler.held()
    }
}
