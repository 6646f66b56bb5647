import QtQuick
import QtQuick.Controls
import Zelvo

// The root view: the router's navigator inside the call-overlay layer.
Item {
    id: root
    objectName: "ZelvoApp"

    StackView {
        id: navigator
        objectName: "navigator"
        anchors.fill: parent

        function sync(kind) {
            const pages = App.router.pages
            const top = pages[pages.length - 1]
            const props = top.page === "ConversationScreen" ? { conversationId: top.id } : {}
            if (kind === "push")
                navigator.push(top.source, props)
            else if (kind === "pop")
                navigator.pop()
            else
                navigator.replace(null, top.source, props)
        }

        Connections {
            target: App.router
            function onNavigated(kind) { navigator.sync(kind) }
        }
        Component.onCompleted: sync("replace")
    }

    // Above every page, dialog and sheet while a one-to-one call is not idle.
    Loader {
        objectName: "callOverlay"
        anchors.fill: parent
        active: App.call.active
        sourceComponent: Component { CallScreen {} }
        z: 1000
    }
}
