import QtQuick
import Zelvo

// A message body: plain text, with every @handle a tappable semi-bold span
// in the mention colour. The styled form is built in C++ from escaped
// pieces only; a body without a handle stays plain text.
Text {
    id: root
    objectName: "bodyText"
    property string body
    property color textColor: Theme.onSurface
    property color mentionColor: Theme.primary

    // The styled form is the app's own, built from escaped pieces.
    readonly property bool appOwnText: true
    readonly property bool live: BodyFormat.hasHandles(body)

    textFormat: live ? Text.RichText : Text.PlainText
    text: live ? BodyFormat.styled(body, mentionColor) : body
    color: textColor
    font.pointSize: 15.5 * 0.75
    wrapMode: Text.Wrap

    onLinkActivated: (link) => {
        const handle = BodyFormat.handleOfLink(link)
        if (handle.length > 0)
            opener.open(handle)
    }

    HandleOpener {
        id: opener
        item: root
    }

    HoverHandler {
        cursorShape: root.hoveredLink.length > 0 ? Qt.PointingHandCursor : Qt.ArrowCursor
    }
}
