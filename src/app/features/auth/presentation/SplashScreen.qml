import QtQuick
import Zelvo

PlaceholderPage {
    objectName: "SplashScreen"
    title: "/splash"
    
}
