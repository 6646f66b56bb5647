import QtQuick

// The phone number of the account. The service offers no phone linking
// yet, so the section keeps its hidden state and takes no room.
Item {
    objectName: "phoneSection"
    visible: false
    implicitHeight: 0
    height: 0
}
