import QtQuick
import Zelvo

PlaceholderPage {
    objectName: "SearchScreen"
    title: "/search"
    
}
