import QtQuick
import Zelvo

PlaceholderPage {
    objectName: "RegisterScreen"
    title: "/register"
    
}
