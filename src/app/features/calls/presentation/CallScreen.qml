import QtQuick
import Zelvo

PlaceholderPage {
    objectName: "CallScreen"
    title: "Звонок"
    
}
