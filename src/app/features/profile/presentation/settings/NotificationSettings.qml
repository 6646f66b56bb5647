import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zelvo

// The notification part of the settings: volume, the six sounds, a test
// button. Dimmed and deaf while notifications are off.
Item {
    id: root
    objectName: "notificationSettings"

    implicitWidth: 320
    implicitHeight: content.implicitHeight

    NotificationSettingsModel {
        id: settings
    }

    // A chip: its label, whether it is the chosen sound, and a tap.
    component SoundChip: Rectangle {
        id: chip
        property string label
        property bool selected
        signal tapped

        radius: 10
        color: chip.selected ? Theme.primary : (hover.hovered ? Theme.hover : "transparent")
        border.width: chip.selected ? 0 : 1
        border.color: Theme.divider

        Behavior on color {
            ColorAnimation { duration: 200 }
        }

        Text {
            anchors.centerIn: parent
            text: chip.label
            // 12.5 px: fractional sizes go through points (0.75 pt per logical px).
            font.pointSize: 12.5 * 0.75
            font.weight: Font.Medium
            color: chip.selected ? "white" : Theme.textSecondary
        }

        HoverHandler {
            id: hover
        }
        TapHandler {
            onTapped: chip.tapped()
        }
    }

    ColumnLayout {
        id: content
        anchors.left: parent.left
        anchors.right: parent.right
        spacing: 8
        opacity: settings.opacity
        enabled: settings.enabled

        RowLayout {
            Layout.fillWidth: true
            Text {
                text: "Громкость"
                font.pixelSize: 12
                color: Theme.textSecondary
            }
            Item {
                Layout.fillWidth: true
            }
            Text {
                objectName: "volumeText"
                text: settings.volumeText
                font.pixelSize: 12
                color: Theme.textSecondary
            }
        }

        Slider {
            id: slider
            objectName: "volumeSlider"
            Layout.fillWidth: true
            from: 0
            to: 1
            value: settings.volume
            padding: 0
            implicitHeight: 20

            background: Rectangle {
                x: slider.leftPadding
                y: slider.topPadding + (slider.availableHeight - height) / 2
                width: slider.availableWidth
                height: 3
                radius: 1.5
                color: Theme.divider
                Rectangle {
                    width: slider.visualPosition * parent.width
                    height: parent.height
                    radius: parent.radius
                    color: Theme.primary
                }
            }
            handle: Rectangle {
                x: slider.leftPadding + slider.visualPosition * (slider.availableWidth - width)
                y: slider.topPadding + (slider.availableHeight - height) / 2
                width: 12
                height: 12
                radius: 6
                color: Theme.primary
            }

            onMoved: settings.previewVolume(value)
            onPressedChanged: if (!pressed) settings.commitVolume(value)
        }

        Grid {
            id: grid
            objectName: "soundGrid"
            Layout.fillWidth: true
            columns: 2
            spacing: 6
            readonly property real cellWidth: (width - spacing) / 2

            Repeater {
                model: settings.sounds
                delegate: SoundChip {
                    required property string soundId
                    required label
                    required selected
                    objectName: "soundChip_" + soundId
                    width: grid.cellWidth
                    height: grid.cellWidth / 3.6
                    onTapped: settings.selectSound(soundId)
                }
            }
        }

        AbstractButton {
            id: testButton
            objectName: "testSoundButton"
            Layout.fillWidth: true
            Layout.preferredHeight: 38
            hoverEnabled: true
            onClicked: settings.testSound()

            background: Rectangle {
                radius: 10
                color: testButton.hovered ? Theme.hover : "transparent"
                border.width: 1
                border.color: Theme.divider
            }
            contentItem: Item {
                Row {
                    anchors.centerIn: parent
                    spacing: 8
                    AppIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "volume-2"
                        size: 16
                        color: Theme.onSurface
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Проверить звук"
                        font.pixelSize: 13
                        color: Theme.onSurface
                    }
                }
            }
        }
    }
}
