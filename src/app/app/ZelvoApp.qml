import QtQuick
import QtQuick.Controls
import QtQuick.Window
import Zelvo

// The root view: the router's navigator inside the call-overlay layer.
Item {
    id: root
    objectName: "ZelvoApp"

    // What shows through while pages fade: the theme's page background.
    Binding {
        target: root.Window.window
        property: "color"
        value: Theme.background
        when: root.Window.window !== null
    }

    StackView {
        id: navigator
        objectName: "navigator"
        anchors.fill: parent

        pushEnter: PageEnterTransition { pageHeight: navigator.height }
        pushExit: PageStayTransition {}
        popEnter: PageStayTransition {}
        popExit: PageLeaveTransition { pageHeight: navigator.height }
        replaceEnter: PageEnterTransition { pageHeight: navigator.height }
        replaceExit: PageStayTransition {}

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
            function onNavigated(kind) {
                // A navigation leaves every open modal, sheet and menu behind.
                Overlays.dismissAll()
                navigator.sync(kind)
            }
        }
        Component.onCompleted: sync("replace")
    }

    // Escape, Alt+Left and the mouse's back button leave a page pushed above
    // the list; an open modal or menu takes Escape first.
    readonly property bool canGoBack: App.router.pages.length > 1 && Overlays.count === 0
                                      && !App.call.active
                                      && App.router.pages[App.router.pages.length - 1].page !== "GroupCallScreen"
    Shortcut {
        sequences: ["Esc", StandardKey.Back]
        enabled: root.canGoBack
        onActivated: App.router.pop()
    }
    MouseArea {
        objectName: "backButtonArea"
        anchors.fill: parent
        acceptedButtons: Qt.BackButton
        enabled: root.canGoBack
        onPressed: (mouse) => { mouse.accepted = true; App.router.pop() }
    }

    // Modals, sheets, popover menus and snack bars, above the pages.
    OverlayHost {
        anchors.fill: parent
        behind: navigator
        z: 900
    }

    // Above every page, dialog and sheet while a one-to-one call is not idle.
    // Named by file, so the call's screen and its parts are compiled with the
    // first call, not with this view.
    Loader {
        objectName: "callOverlay"
        anchors.fill: parent
        active: App.call.active
        source: "../features/calls/presentation/CallScreen.qml"
        onLoaded: item.behind = navigator
        z: 1000
    }
}
