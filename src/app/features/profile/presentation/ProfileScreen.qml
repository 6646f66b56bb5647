import QtQuick
import Zelvo

PlaceholderPage {
    objectName: "ProfileScreen"
    title: "/profile"
    
}
