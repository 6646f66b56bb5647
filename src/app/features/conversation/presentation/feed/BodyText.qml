import QtQuick
import Zelvo

// A message body: plain text, with every @handle a tappable semi-bold span
// in the mention colour. The styled form is built in C++ from escaped
// pieces only; a body without a handle stays plain text. A long body is
// drawn as a stack of pieces, each laid out once and drawn only while on
// screen, so its length does not set the cost of a frame.
Item {
    id: root
    property string body
    property color textColor: Theme.onSurface
    property color mentionColor: Theme.primary
    // The width the text wraps at.
    property real wrapWidth: 400

    readonly property var pieces: body.length > BodyFormat.pieceLength && wrapWidth > 0
                                  ? BodyFormat.pieces(body, first.font, wrapWidth) : null
    // A body in pieces takes the whole width it wraps at: its pieces were cut
    // where lines of that width start.
    implicitWidth: pieces ? wrapWidth : first.implicitWidth
    implicitHeight: stack.height

    component Piece: Text {
        id: piece
        objectName: "bodyText"
        property string body
        // The styled form is the app's own, built from escaped pieces.
        readonly property bool appOwnText: true
        readonly property bool live: BodyFormat.hasHandles(body)

        width: root.width
        textFormat: live ? Text.RichText : Text.PlainText
        text: live ? BodyFormat.styled(body, root.mentionColor) : body
        color: root.textColor
        font.pointSize: 15.5 * 0.75
        wrapMode: Text.Wrap

        onLinkActivated: (link) => {
            const handle = BodyFormat.handleOfLink(link)
            if (handle.length > 0)
                opener.open(handle)
        }
        HoverHandler {
            enabled: piece.live
            cursorShape: piece.hoveredLink.length > 0 ? Qt.PointingHandCursor : Qt.ArrowCursor
        }
    }

    Column {
        id: stack
        width: root.width

        Piece {
            id: first
            body: root.pieces ? root.pieces[0] : root.body
        }
        Repeater {
            id: more
            model: root.pieces ? root.pieces.length - 1 : 0
            Piece {
                required property int index
                body: root.pieces && index + 1 < root.pieces.length ? root.pieces[index + 1] : ""
            }
        }
    }

    HandleOpener {
        id: opener
        item: root
    }
}
