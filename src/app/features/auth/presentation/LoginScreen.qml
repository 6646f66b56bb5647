import QtQuick
import Zelvo

PlaceholderPage {
    objectName: "LoginScreen"
    title: "/login"
    
}
