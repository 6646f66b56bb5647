import QtQuick
import Zelvo

// Shown while the stored session is being restored.
Rectangle {
    objectName: "SplashScreen"
    color: Theme.background

    AuthProgressRing {
        objectName: "splashProgress"
        anchors.centerIn: parent
    }
}
