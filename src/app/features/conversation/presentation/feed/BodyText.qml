import QtQuick
import Zelvo

// A message body: plain text, with every @handle a tappable semi-bold span
// in the mention colour. The styled form is built in C++ from escaped
// pieces only; a body without a handle stays plain text. A long body is
// drawn as a stack of pieces of which only those near the view are made,
// so its length does not set the cost of a frame.
Item {
    id: root
    property string body
    property color textColor: Theme.onSurface
    property color mentionColor: Theme.primary
    // The width the text wraps at.
    property real wrapWidth: 400

    readonly property bool inPieces: body.length > BodyFormat.pieceLength
    // A body in pieces takes the whole width it wraps at: its pieces were cut
    // where lines of that width start.
    implicitWidth: inPieces ? wrapWidth : whole.implicitWidth
    implicitHeight: inPieces ? (piecesLoader.item ? piecesLoader.item.implicitHeight : 0) : whole.implicitHeight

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

    Piece {
        id: whole
        visible: !root.inPieces
        body: root.inPieces ? "" : root.body
    }
    // Only the pieces near the view are made.
    Loader {
        id: piecesLoader
        active: root.inPieces
        width: root.width
        sourceComponent: BodyChunks {
            id: pieces
            objectName: "bodyPieces"
            text: root.body
            font: whole.font
            wrapWidth: root.wrapWidth
            Repeater {
                model: pieces.shown
                Piece {
                    required property string pieceText
                    required property real pieceTop
                    y: pieceTop
                    body: pieceText
                }
            }
        }
    }

    HandleOpener {
        id: opener
        item: root
    }
}
