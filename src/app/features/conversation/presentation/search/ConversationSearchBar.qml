import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zelvo

// In place of the title bar while searching: back, the field, "x"; under it
// the type chips and, while a search runs, a thin progress bar.
Rectangle {
    id: bar
    objectName: "conversationSearchBar"
    property ConversationSearch search

    implicitHeight: Theme.titleBarHeight + 44 + 3
    onVisibleChanged: if (visible) field.forceActiveFocus()
    color: Theme.surface

    Column {
        anchors.fill: parent

        RowLayout {
            width: parent.width
            height: Theme.titleBarHeight
            spacing: 4
            Item { Layout.preferredWidth: 2 }
            AppIconButton {
                objectName: "searchBack"
                iconName: "arrow-left"
                tooltip: "Назад"
                onClicked: bar.search.close()
            }
            TextField {
                id: field
                objectName: "searchField"
                InputBound { objectName: "searchFieldBound"; target: field; limit: InputLimits.searchQuery }
                Layout.fillWidth: true
                placeholderText: "Поиск в беседе…"
                font.pixelSize: 15
                color: Theme.onSurface
                background: Item {}
                text: bar.search ? bar.search.text : ""
                onTextEdited: bar.search.setQuery(text)
            }
            AppIconButton {
                objectName: "searchClose"
                iconName: "x"
                tooltip: "Закрыть"
                onClicked: bar.search.close()
            }
            Item { Layout.preferredWidth: 2 }
        }
        Flickable {
            objectName: "searchFilters"
            width: parent.width
            height: 44
            contentWidth: chips.implicitWidth + 24
            flickableDirection: Flickable.HorizontalFlick
            clip: true
            Row {
                id: chips
                x: 12
                y: 6
                spacing: 8
                Repeater {
                    model: bar.search ? bar.search.filters : []
                    AbstractButton {
                        id: chip
                        required property var modelData
                        readonly property bool selected: bar.search && bar.search.type === modelData.value
                        objectName: "searchChip_" + modelData.value
                        height: 32
                        implicitWidth: chipText.implicitWidth + 24
                        onClicked: bar.search.setType(modelData.value)
                        background: Rectangle {
                            radius: 8
                            color: chip.selected ? Theme.primary : "transparent"
                            border.width: chip.selected ? 0 : 1
                            border.color: Theme.outline
                        }
                        contentItem: Text {
                            id: chipText
                            textFormat: Text.PlainText
                            text: chip.modelData.label
                            font.pixelSize: 13
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                            color: chip.selected ? Theme.onPrimary : Theme.onSurfaceVariant
                        }
                    }
                }
            }
        }
        ProgressBar {
            objectName: "searchProgress"
            width: parent.width
            height: 3
            indeterminate: true
            visible: bar.search && bar.search.loading
        }
    }
    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: Theme.dividerThickness
        color: Theme.divider
    }
}
