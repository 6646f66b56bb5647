import QtQuick

// A picture decoded at the pixels it is shown at. Image restarts its load on
// every change of its source or decode size, and a size settles one side at a
// time; a restarted download that had already reached the network fetches
// the picture twice. So both are applied together, a turn after the last
// change, and the picture loads once.
Image {
    id: image
    property url address

    asynchronous: true
    smooth: true
    fillMode: Image.PreserveAspectFit

    readonly property int _wantedWidth: Math.ceil(width * Screen.devicePixelRatio)
    readonly property int _wantedHeight: Math.ceil(height * Screen.devicePixelRatio)

    function _apply() {
        const sized = _wantedWidth > 0 && _wantedHeight > 0
        const next = sized ? String(address) : ""
        if (next !== String(source)) {
            source = ""
            if (sized)
                sourceSize = Qt.size(_wantedWidth, _wantedHeight)
            source = next
        } else if (sized && (sourceSize.width !== _wantedWidth || sourceSize.height !== _wantedHeight)) {
            sourceSize = Qt.size(_wantedWidth, _wantedHeight)
        }
    }

    onAddressChanged: settle.restart()
    on_WantedWidthChanged: settle.restart()
    on_WantedHeightChanged: settle.restart()
    Component.onCompleted: settle.restart()

    Timer {
        id: settle
        interval: 0
        onTriggered: image._apply()
    }
}
