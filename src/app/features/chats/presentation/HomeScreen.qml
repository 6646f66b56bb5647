import QtQuick
import Zelvo

PlaceholderPage {
    objectName: "HomeScreen"
    title: "/chats"
    
}
