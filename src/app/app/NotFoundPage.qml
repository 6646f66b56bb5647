import QtQuick
import Zelvo

PlaceholderPage {
    objectName: "NotFoundPage"
    title: "Страница не найдена"
}
