import QtQuick
import QtQuick.Controls
import Zelvo

// One ordinary message of the feed: a sticker without a frame, or a bubble
// with the forwarded label, author, quote, attachments, poll, contact, body,
// link preview, time and marks, comments button and reactions. `row` is the
// feed model's row; the screen state takes the menu, thread and reactions.
Item {
    id: root
    objectName: "messageBubble"
    property var row
    property var screenState: null
    // The slot left of the bubble: "none", "avatar" or "empty".
    property string leading: row ? row.leading : "none"

    readonly property bool isMine: row ? row.isMine : false
    readonly property real windowWidth: Window.window ? Window.window.width : width
    readonly property real maxBubbleWidth: Math.min(560, 0.78 * windowWidth, width - (leading === "none" ? 0 : 32))
    readonly property color bubbleColor: isMine ? Theme.bubbleOut : Theme.bubbleIn
    readonly property color textColor: isMine ? Theme.bubbleOutText : Theme.bubbleInText
    readonly property color accent: Theme.primary
    readonly property real padH: 12
    readonly property real contentMax: maxBubbleWidth - 2 * padH
    // False while the row is kept aside for reuse: its attachments (a playing
    // voice message among them) are let go, and the next row's values apply
    // without the highlight fading in.
    property bool live: true
    property bool fading: true
    // False until the row has taken its message: its reactions are there
    // already, not arriving, and do not pop. A chip popping in every row
    // scrolled into view redrew its text at a new scale each frame.
    property bool settled: false
    Component.onCompleted: Qt.callLater(() => { root.settled = root.live })

    function pool() {
        live = false
        fading = false
        settled = false
    }
    function reuse() {
        live = true
        Qt.callLater(() => {
            root.fading = root.live
            root.settled = root.live
        })
    }

    implicitHeight: row && row.isSticker ? stickerLayout.implicitHeight : bubbleLayout.implicitHeight

    function openMenu(globalPos) {
        if (root.screenState && root.row)
            root.screenState.openMessageMenu(root.row.messageId, root.isMine, globalPos)
    }
    function react(emoji) {
        if (root.screenState && root.row)
            root.screenState.toggleReaction(root.row.messageId, emoji)
    }

    // The whole row, its transparent parts too, opens the menu.
    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: (eventPoint) => root.openMenu(eventPoint.globalPosition)
    }
    HoldTapHandler {
        onHeld: root.openMenu(undefined)
    }

    component MetaRow: Row {
        id: meta
        property color ink
        property int readMark: -1
        property bool edited: false
        property string time
        spacing: 4
        Text {
            visible: meta.edited
            anchors.verticalCenter: parent.verticalCenter
            textFormat: Text.PlainText
            text: "изменено"
            font.pixelSize: 11
            color: meta.ink
            opacity: 0.6
        }
        Text {
            objectName: "messageTime"
            anchors.verticalCenter: parent.verticalCenter
            textFormat: Text.PlainText
            text: meta.time
            font.pixelSize: 11
            color: meta.ink
            opacity: 0.7
        }
        AppIcon {
            objectName: meta.readMark === 1 ? "readMarkRead" : "readMarkSent"
            visible: meta.readMark >= 0
            anchors.verticalCenter: parent.verticalCenter
            name: meta.readMark === 1 ? "check-check" : "check"
            size: 14
            color: meta.readMark === 1 ? "#0ABAB5" : Qt.rgba(meta.ink.r, meta.ink.g, meta.ink.b, meta.ink.a * 0.55)
        }
    }

    component QuoteBlock: Item {
        id: quote
        property string text
        property real maxWidth: 200
        implicitWidth: Math.min(quoteText.implicitWidth + 11, maxWidth)
        implicitHeight: quoteText.implicitHeight
        Rectangle {
            width: 3
            height: parent.height
            radius: 1.5
            color: root.isMine ? Qt.rgba(Theme.bubbleOutText.r, Theme.bubbleOutText.g, Theme.bubbleOutText.b, 0.85)
                               : root.accent
        }
        Text {
            id: quoteText
            objectName: "quoteText"
            x: 11
            width: quote.width - 11
            textFormat: Text.PlainText
            text: quote.text
            maximumLineCount: 2
            elide: Text.ElideRight
            wrapMode: Text.Wrap
            font.pixelSize: 13
            lineHeight: 1.2
            color: root.textColor
            opacity: 0.9
        }
    }

    component ContactCard: Rectangle {
        id: card
        property var contact
        property color ink
        property real maxWidth: 260
        implicitWidth: Math.min(maxWidth, Math.max(200, texts.implicitWidth + 40 + 30))
        implicitHeight: 60
        radius: 10
        color: Qt.rgba(ink.r, ink.g, ink.b, 0.06)
        AppAvatar {
            id: contactAvatar
            x: 10
            anchors.verticalCenter: parent.verticalCenter
            width: 40
            height: 40
            radius: 20
            initials: card.contact ? card.contact.initials : "?"
            avatarId: card.contact ? card.contact.id : 0
            avatarUrl: card.contact ? card.contact.avatarUrl : ""
        }
        Column {
            id: texts
            anchors.left: contactAvatar.right
            anchors.leftMargin: 10
            anchors.right: parent.right
            anchors.rightMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            Text {
                objectName: "contactName"
                width: parent.width
                textFormat: Text.PlainText
                text: card.contact ? DisplayText.cut(card.contact.name) : ""
                font.pixelSize: 14
                font.weight: Font.DemiBold
                elide: Text.ElideRight
                maximumLineCount: 1
                color: card.ink
            }
            Text {
                visible: !!(card.contact && card.contact.username && card.contact.username.length > 0)
                width: parent.width
                textFormat: Text.PlainText
                text: card.contact && card.contact.username ? "@" + DisplayText.cut(card.contact.username) : ""
                font.pixelSize: 12
                elide: Text.ElideRight
                maximumLineCount: 1
                color: card.ink
                opacity: 0.7
            }
        }
    }

    component LinkPreviewCard: Item {
        id: card
        property var link
        property color ink
        property real maxWidth: 300
        readonly property bool hasImage: !!(card.link && card.link.image && card.link.image.length > 0) && picture.status !== Image.Error
        implicitWidth: Math.min(maxWidth, 300)
        implicitHeight: Math.max(cardTexts.implicitHeight, hasImage ? 48 : 0) + 16
        Rectangle {
            anchors.fill: parent
            radius: 8
            color: Qt.rgba(card.ink.r, card.ink.g, card.ink.b, 0.06)
        }
        // Square left corners under the bar.
        Rectangle {
            width: 8
            height: parent.height
            color: Qt.rgba(card.ink.r, card.ink.g, card.ink.b, 0.06)
        }
        Rectangle {
            width: 3
            height: parent.height
            color: root.accent
        }
        Column {
            id: cardTexts
            x: 11
            y: 8
            width: card.width - 11 - 8 - (card.hasImage ? 56 : 0)
            spacing: 2
            Text {
                objectName: "linkPreviewTitle"
                width: parent.width
                textFormat: Text.PlainText
                text: card.link ? DisplayText.cut(card.link.title) : ""
                font.pixelSize: 13
                font.weight: Font.DemiBold
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                color: root.accent
            }
            Text {
                visible: text.length > 0
                width: parent.width
                textFormat: Text.PlainText
                text: card.link && card.link.description ? DisplayText.cut(card.link.description) : ""
                font.pixelSize: 12
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                color: card.ink
                opacity: 0.8
            }
        }
        Image {
            id: picture
            visible: card.hasImage
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            width: card.hasImage ? 48 : 0
            height: 48
            fillMode: Image.PreserveAspectCrop
            asynchronous: true
            sourceSize.width: Format.imageCacheWidth(picture, 48)
            source: card.link && card.link.image ? card.link.image : ""
        }
        TapHandler {
            onTapped: if (card.link) Format.openExternalUrl(card.link.url)
        }
        HoverHandler { cursorShape: Qt.PointingHandCursor }
    }

    // The first reactions (the model gives no more), then "ещё N" for the rest.
    component ReactionsRow: Flow {
        id: flow
        property var reactions: []
        property string more
        // The width of all chips on one line.
        property real naturalWidth: 0
        function measure() {
            let w = 0
            for (let i = 0; i < chips.count; ++i) {
                const chip = chips.itemAt(i)
                if (chip)
                    w += chip.implicitWidth + (i > 0 ? flow.spacing : 0)
            }
            if (flow.more.length > 0)
                w += moreText.implicitWidth + flow.spacing
            naturalWidth = w
        }
        onMoreChanged: measure()
        spacing: 4
        Repeater {
            id: chips
            model: flow.reactions ? flow.reactions.length : 0
            onItemAdded: flow.measure()
            onItemRemoved: flow.measure()
            ReactionChip {
                required property int index
                emoji: flow.reactions[index] ? flow.reactions[index].shown : ""
                count: flow.reactions[index] ? flow.reactions[index].count : ""
                reacted: flow.reactions[index] ? flow.reactions[index].reacted : false
                pops: root.settled
                onImplicitWidthChanged: flow.measure()
                onTapped: if (flow.reactions[index]) root.react(flow.reactions[index].emoji)
            }
        }
        Text {
            id: moreText
            objectName: "reactionsMore"
            visible: flow.more.length > 0
            height: 26
            verticalAlignment: Text.AlignVCenter
            leftPadding: 4
            textFormat: Text.PlainText
            text: flow.more
            font.pixelSize: 13
            color: Theme.textSecondary
        }
    }

    // Sticker layout: no frame, the time on a small plate below; made for stickers only.
    Loader {
        id: stickerLayout
        active: !!(root.row && root.row.isSticker)
        visible: active
        anchors.right: root.isMine ? parent.right : undefined
        anchors.left: root.isMine ? undefined : parent.left
        anchors.leftMargin: root.leading === "none" ? 0 : 32
        sourceComponent: Column {
            spacing: 2
            Repeater {
                model: stickerLayout.visible && root.live ? root.row.attachments : []
                AttachmentView {
                    required property var modelData
                    attachment: modelData
                    own: root.isMine
                }
            }
            Rectangle {
                anchors.right: root.isMine ? parent.right : undefined
                width: stickerMeta.implicitWidth + 12
                height: stickerMeta.implicitHeight + 4
                radius: 8
                color: Qt.rgba(Theme.surface.r, Theme.surface.g, Theme.surface.b, 0.7)
                MetaRow {
                    id: stickerMeta
                    anchors.centerIn: parent
                    ink: Theme.textSecondary
                    edited: root.row ? root.row.edited : false
                    time: root.row ? root.row.time : ""
                }
            }
            ReactionsRow {
                visible: !!(root.row && root.row.reactions && root.row.reactions.length > 0)
                width: Math.min(root.maxBubbleWidth, naturalWidth)
                reactions: root.row ? root.row.reactions : []
                more: root.row && root.row.reactionsMore ? root.row.reactionsMore : ""
            }
        }
    }

    // Bubble layout.
    Item {
        id: bubbleLayout
        visible: !(root.row && root.row.isSticker)
        width: parent.width
        implicitHeight: bubble.height

        Item {
            id: leadingSlot
            visible: root.leading !== "none"
            width: 32
            height: 32
            anchors.bottom: bubble.bottom
            AppAvatar {
                objectName: "authorAvatar"
                visible: root.leading === "avatar"
                anchors.fill: parent
                radius: 16
                initials: root.row ? root.row.authorInitials : "?"
                avatarId: root.row ? root.row.authorId : 0
                avatarUrl: root.row ? root.row.authorAvatar : ""
            }
        }

        // The jump highlight: 12 px beyond the bubble at the sides, 3 px above and below.
        Rectangle {
            objectName: "bubbleHighlight"
            x: bubble.x - 12
            y: bubble.y - 3
            width: bubble.width + 24
            height: bubble.height + 6
            radius: 16
            color: root.row && root.row.highlighted
                   ? Qt.rgba(root.accent.r, root.accent.g, root.accent.b, 0.16)
                   : Qt.rgba(root.accent.r, root.accent.g, root.accent.b, 0)
            Behavior on color { enabled: root.fading; ColorAnimation { duration: 400 } }
        }

        Item {
            id: bubble
            objectName: "bubble"
            x: root.isMine ? parent.width - width : (root.leading === "none" ? 0 : 32)
            width: Math.min(root.maxBubbleWidth, content.naturalWidth + 2 * root.padH)
            height: content.implicitHeight + 16

            BubbleFrame {
                anchors.fill: parent
                color: root.bubbleColor
                lighten: root.isMine ? 0.12 : 0.06
                mine: root.isMine
                borderColor: root.isMine ? "transparent"
                                         : Qt.rgba(Theme.divider.r, Theme.divider.g, Theme.divider.b, Theme.divider.a * 0.55)
                // A close contact shadow and a soft lower one.
                shadowRadius: 18
                shadows: [
                    { color: Qt.rgba(0x10 / 255, 0x23 / 255, 0x2F / 255, 0.07), dx: 0, dy: 1, blur: 1.5, spread: 0 },
                    { color: Qt.rgba(0x10 / 255, 0x23 / 255, 0x2F / 255, 0.11), dx: 0, dy: 4, blur: 10, spread: -3 }
                ]
            }

            TapHandler {
                acceptedButtons: Qt.RightButton
                onTapped: (eventPoint) => root.openMenu(eventPoint.globalPosition)
            }

            Column {
                id: content
                x: root.padH
                y: 8
                width: bubble.width - 2 * root.padH
                spacing: 4
                readonly property real limit: root.contentMax
                // The widest part decides the bubble's width.
                readonly property real naturalWidth: Math.min(limit, Math.max(
                    forwarded.visible ? forwarded.implicitWidth : 0,
                    author.visible ? author.implicitWidth : 0,
                    quoteBlock.visible ? quoteBlock.implicitWidth : 0,
                    attachmentsColumn.visible ? attachmentsColumn.implicitWidth : 0,
                    pollText.item ? pollText.item.implicitWidth : 0,
                    contactCard.item ? contactCard.item.implicitWidth : 0,
                    bodyText.visible ? bodyText.implicitWidth : 0,
                    linkPreview.item ? linkPreview.item.implicitWidth : 0,
                    metaRow.implicitWidth,
                    commentsButton.item ? commentsButton.item.implicitWidth : 0,
                    reactionsRow.visible ? reactionsRow.naturalWidth : 0))

                Row {
                    id: forwarded
                    objectName: "forwardedLabel"
                    visible: root.row && root.row.forwarded
                    spacing: 4
                    opacity: 0.7
                    AppIcon { name: "forward"; size: 13; color: root.textColor; anchors.verticalCenter: parent.verticalCenter }
                    Text {
                        textFormat: Text.PlainText
                        text: "Пересланное"
                        font.pixelSize: 12
                        font.italic: true
                        color: root.textColor
                    }
                }
                Text {
                    id: author
                    objectName: "authorName"
                    visible: !!(root.row && root.row.showAuthor && !root.isMine && root.row.authorName && root.row.authorName.length > 0)
                    width: Math.min(implicitWidth, content.limit)
                    textFormat: Text.PlainText
                    text: root.row && root.row.authorName ? DisplayText.cut(root.row.authorName) : ""
                    elide: Text.ElideRight
                    font.pointSize: 13.5 * 0.75
                    font.weight: Font.DemiBold
                    color: root.accent
                }
                QuoteBlock {
                    id: quoteBlock
                    visible: !!(root.row && root.row.quote && root.row.quote.length > 0)
                    maxWidth: content.limit
                    width: Math.min(implicitWidth, content.limit)
                    text: root.row && root.row.quote ? DisplayText.cut(root.row.quote) : ""
                }
                Column {
                    id: attachmentsColumn
                    visible: !!(root.row && root.row.attachments && root.row.attachments.length > 0)
                    spacing: 4
                    Repeater {
                        model: attachmentsColumn.visible && root.live ? root.row.attachments : []
                        // Fixed sizes (picture 220, voice 232, note 180, video 220); a
                        // file row is cut to the bubble.
                        AttachmentView {
                            required property var modelData
                            attachment: modelData
                            own: root.isMine
                            width: Math.min(implicitWidth, content.limit)
                        }
                    }
                    Text {
                        objectName: "attachmentsMore"
                        visible: !!(root.row && root.row.attachmentsMore && root.row.attachmentsMore.length > 0)
                        textFormat: Text.PlainText
                        text: root.row && root.row.attachmentsMore ? root.row.attachmentsMore : ""
                        font.pixelSize: 13
                        color: root.textColor
                        opacity: 0.7
                    }
                }
                // The rarer parts are made only for the rows that have them.
                Loader {
                    id: pollText
                    active: !!(root.row && root.row.pollQuestion && root.row.pollQuestion.length > 0)
                    visible: active
                    sourceComponent: PollView {
                        conversationId: root.screenState ? root.screenState.conversationId : undefined
                        messageId: root.row ? root.row.messageId : 0
                        isMine: root.isMine
                        maxWidth: content.limit
                    }
                }
                Loader {
                    id: contactCard
                    active: !!(root.row && (root.row.hasContact !== undefined ? root.row.hasContact : root.row.contact))
                    visible: active
                    sourceComponent: ContactCard {
                        contact: root.row ? root.row.contact : null
                        ink: root.textColor
                        maxWidth: content.limit
                    }
                }
                BodyText {
                    id: bodyText
                    visible: body.length > 0
                    width: Math.min(implicitWidth, content.limit)
                    wrapWidth: content.limit
                    body: root.row && root.row.body ? root.row.body : ""
                    textColor: root.textColor
                    mentionColor: root.accent
                }
                Loader {
                    id: linkPreview
                    active: !!(root.row && (root.row.hasLinkPreview !== undefined ? root.row.hasLinkPreview : root.row.linkPreview))
                    visible: active
                    sourceComponent: LinkPreviewCard {
                        objectName: "linkPreview"
                        link: root.row ? root.row.linkPreview : null
                        ink: root.textColor
                        maxWidth: content.limit
                        width: Math.min(implicitWidth, content.width)
                    }
                }
                Item {
                    width: content.width
                    height: metaRow.implicitHeight + 1
                    MetaRow {
                        id: metaRow
                        anchors.right: parent.right
                        anchors.bottom: parent.bottom
                        ink: root.textColor
                        readMark: root.row ? root.row.readMark : -1
                        edited: root.row ? root.row.edited : false
                        time: root.row ? root.row.time : ""
                    }
                }
                Loader {
                    id: commentsButton
                    active: !!(root.row && root.row.hasThread)
                    visible: active
                    sourceComponent: commentsButtonComponent
                }
                Component {
                    id: commentsButtonComponent
                    AbstractButton {
                        id: commentsButtonItem
                        objectName: "commentsButton"
                        implicitWidth: commentsRow.implicitWidth + 8
                        implicitHeight: 28
                        hoverEnabled: true
                        onClicked: if (root.screenState) root.screenState.openThread(root.row.messageId)
                        background: Rectangle {
                            radius: 6
                            color: commentsButtonItem.hovered ? Theme.hover : "transparent"
                        }
                        contentItem: Row {
                            id: commentsRow
                            spacing: 6
                            leftPadding: 4
                            AppIcon { name: "message"; size: 16; color: root.accent; anchors.verticalCenter: parent.verticalCenter }
                            Text {
                                objectName: "commentsLabel"
                                anchors.verticalCenter: parent.verticalCenter
                                textFormat: Text.PlainText
                                text: root.row ? root.row.commentsLabel : ""
                                font.pixelSize: 13
                                font.weight: Font.DemiBold
                                color: root.accent
                            }
                        }
                        }
                }
                ReactionsRow {
                    id: reactionsRow
                    visible: !!(root.row && root.row.reactions && root.row.reactions.length > 0)
                    width: content.width
                    reactions: root.row ? root.row.reactions : []
                    more: root.row && root.row.reactionsMore ? root.row.reactionsMore : ""
                }
            }
        }
    }
}
