#pragma once

#include <QAbstractListModel>
#include <QJSValue>
#include <QPointer>
#include <QQuickItem>
#include <QRectF>
#include <QSizeF>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

class QQmlComponent;
class QQmlEngine;
class QJSEngine;

namespace zelvo {

// One row of a popover menu.
struct PopoverItem {
  QVariant value;  // the result when the row is chosen
  QString label;
  QString iconName;  // empty: no icon
  bool destructive = false;

  // From a QML object {value, label, icon, destructive}.
  static PopoverItem fromVariant(const QVariant& v);
};

enum class PopoverSide { Above, Below };
// Which edge of the card lines up with the anchor's: its left edge with the
// anchor's left edge, or its right edge with the anchor's right edge (a
// control at the end of a bar or a row).
enum class PopoverAlign { Start, End };

// Where a popover card goes, in the overlay's coordinates.
struct PopoverPlacement {
  Q_GADGET
  Q_PROPERTY(qreal left MEMBER left)
  Q_PROPERTY(qreal top MEMBER top)
  Q_PROPERTY(bool above MEMBER above)
  Q_PROPERTY(qreal originX MEMBER originX)
  Q_PROPERTY(qreal originY MEMBER originY)
  Q_PROPERTY(qreal estimatedHeight MEMBER estimatedHeight)
 public:
  qreal left = 0;
  qreal top = 0;
  bool above = false;
  // The point the card grows from, as an alignment: -1 left/top edge, 1 right/bottom edge.
  qreal originX = 0;
  qreal originY = -1;
  qreal estimatedHeight = 0;
  bool operator==(const PopoverPlacement&) const = default;
};

// How a secondary screen is shown for the window it opens in.
// Route: a page over everything else that is not opaque (what lies below
// shows through where it draws nothing) and takes every input.
// Dialog: a card as tall as its content, centred over the backdrop on a
// window of any width (a question, a short form).
enum class OverlayKind { Modal, Sheet, Portrait, Popover, Route, Dialog };
enum class Presentation { Card, Page, BottomSheet, Popover, Route };

// The limits of a modal card.
struct CardLimits {
  qreal maxWidth = 480;
  qreal maxHeight = 0;
  bool sheetStyle = false;
  std::optional<qreal> aspectRatio;  // width / height
};

class Overlays;

// One open modal, sheet or popover: what the host layer draws, and the
// result it completes with. QML connects to finished() or passes a callback.
class OverlayEntry : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("opened through Overlays")
  Q_PROPERTY(QString presentation READ presentationName CONSTANT)
  Q_PROPERTY(QString kind READ kindName CONSTANT)
  // Which layer draws it: 0 card, 1 page, 2 bottom sheet, 3 popover, 4 route.
  Q_PROPERTY(int layer READ layer CONSTANT)
  Q_PROPERTY(bool closing READ closing NOTIFY closingChanged)
  Q_PROPERTY(bool done READ done NOTIFY closingChanged)
  Q_PROPERTY(int transitionMs READ transitionMs CONSTANT)
  Q_PROPERTY(int closeTransitionMs READ closeTransitionMs CONSTANT)
  Q_PROPERTY(bool scrollControlled READ scrollControlled CONSTANT)
  Q_PROPERTY(zelvo::PopoverPlacement placement READ placement CONSTANT)
  Q_PROPERTY(qreal popoverWidth READ popoverWidth CONSTANT)
  Q_PROPERTY(qreal rowHeight READ rowHeight CONSTANT)
  Q_PROPERTY(QVariantList rows READ rows NOTIFY rowsChanged)
  Q_PROPERTY(bool hasHeader READ hasHeader CONSTANT)
  // False: a tap on the backdrop leaves it open (option "barrierDismissible").
  Q_PROPERTY(bool barrierDismissible READ barrierDismissible CONSTANT)
 public:
  OverlayEntry(OverlayKind kind, Presentation presentation, QObject* parent = nullptr);

  OverlayKind kindValue() const { return _kind; }
  Presentation presentationValue() const { return _presentation; }
  QString presentationName() const;
  QString kindName() const;
  int layer() const { return int(_presentation); }
  bool closing() const { return _done; }
  bool done() const { return _done; }
  int transitionMs() const;
  int closeTransitionMs() const;
  bool scrollControlled() const { return _scrollControlled; }
  PopoverPlacement placement() const { return _placement; }
  qreal popoverWidth() const { return _popoverWidth; }
  qreal rowHeight() const { return _rowHeight; }
  QVariantList rows() const;
  bool hasHeader() const { return _header != nullptr; }
  bool barrierDismissible() const { return _barrierDismissible; }
  // The card's limits in a window of this height.
  CardLimits cardFor(qreal windowHeight) const;
  const QList<PopoverItem>& items() const { return _items; }

  // Creates the content (or the popover's header) inside parent.
  Q_INVOKABLE QQuickItem* createContent(QQuickItem* parent);
  Q_INVOKABLE QQuickItem* createHeader(QQuickItem* parent);

  // Completes with value; the host then plays the closing transition.
  Q_INVOKABLE void close(const QVariant& value);
  // Completes with nothing (a tap on the backdrop, Escape).
  Q_INVOKABLE void dismiss();
  // Popover rows: closes with the value of row index.
  Q_INVOKABLE void choose(int index);
  // Called by the host when the closing transition has ended.
  Q_INVOKABLE void remove();

  // Called once with the value (undefined when dismissed).
  void setCallback(const QJSValue& callback, QJSEngine* engine);

 signals:
  // chosen is false when the user dismissed it without a value.
  void finished(const QVariant& value, bool chosen);
  void closingChanged();
  void rowsChanged();
  void removed();

 private:
  friend class Overlays;
  void finish(const QVariant& value, bool chosen);
  void removeNow();
  QQuickItem* instantiate(QQmlComponent* component, const QVariantMap& properties, QQuickItem* parent,
                          bool fillHeight);

  OverlayKind _kind;
  Presentation _presentation;
  bool _done = false;
  bool _scrollControlled = false;
  // A card as tall as its content (small pickers), not the full height.
  bool _fitContent = false;
  bool _barrierDismissible = true;
  qreal _maxWidth = 480;
  qreal _heightFactor = 0.86;
  std::optional<qreal> _aspectRatio;
  QPointer<QQmlComponent> _content;
  QVariantMap _properties;
  QPointer<QQmlComponent> _header;
  PopoverPlacement _placement;
  qreal _popoverWidth = 0;
  qreal _rowHeight = 0;  // set with the rows
  int _routeInMs = 200;
  int _routeOutMs = 160;
  QList<PopoverItem> _items;
  QJSValue _callback;
  QJSEngine* _engine = nullptr;
  // While the result is being handed out (the callback, finished()), the
  // content stays: the handler that closed it is still on the stack, and a
  // result action may run a nested event loop in which the closing
  // transition ends.
  int _delivering = 0;
  bool _removeWanted = false;
  bool _removed = false;
};

// The open entries, bottom first, for the host layer's Repeater.
class OverlayEntryModel : public QAbstractListModel {
  Q_OBJECT
 public:
  using QAbstractListModel::QAbstractListModel;
  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;
  void append(OverlayEntry* entry);
  void removeEntry(OverlayEntry* entry);
  const QList<OverlayEntry*>& entries() const { return _entries; }

 private:
  QList<OverlayEntry*> _entries;
};

// Marks the content of an open entry; the card, page, sheet and popover
// place their content inside one.
class ModalScope : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(zelvo::OverlayEntry* entry READ entry WRITE setEntry NOTIFY entryChanged)
  Q_PROPERTY(bool card READ card NOTIFY entryChanged)
 public:
  using QQuickItem::QQuickItem;
  OverlayEntry* entry() const { return _entry; }
  void setEntry(OverlayEntry* entry);
  bool card() const { return _entry && _entry->presentationValue() == Presentation::Card; }

  // The nearest scope around item, or none.
  static ModalScope* nearest(const QQuickItem* item);
  // Whether item lies inside a modal card.
  static bool of(const QQuickItem* item);

 signals:
  void entryChanged();

 private:
  QPointer<OverlayEntry> _entry;
};

// The adaptive modals, sheets, popover menus and snack bars, as the QML
// singleton "Overlays". A host layer in the root view (above the pages,
// below the call overlay) draws the open entries.
class Overlays : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(QAbstractListModel* entries READ entries CONSTANT)
  Q_PROPERTY(int count READ count NOTIFY countChanged)
  Q_PROPERTY(QString snackText READ snackText NOTIFY snackChanged)
  Q_PROPERTY(int snackSerial READ snackSerial NOTIFY snackChanged)
  // The label of the snack bar's button; empty: no button.
  Q_PROPERTY(QString snackAction READ snackAction NOTIFY snackChanged)
  Q_PROPERTY(int snackMs READ snackMs CONSTANT)
  Q_PROPERTY(qreal dragHandleStrip READ dragHandleStrip CONSTANT)
 public:
  static constexpr qreal kWideWidth = 700;
  static constexpr qreal kCardMargin = 24;
  static constexpr qreal kPopoverRowHeight = 40;
  static constexpr qreal kPopoverPadding = 6;
  static constexpr qreal kPopoverGap = 8;
  static constexpr qreal kBottomSheetMaxWidth = 640;
  static constexpr int kSnackMs = 4000;
  static constexpr qreal kDragHandleStrip = 28;

  static Overlays* instance();
  static Overlays* create(QQmlEngine*, QJSEngine*);

  // Decisions, all in logical pixels.
  static bool isWide(qreal windowWidth) { return windowWidth >= kWideWidth; }
  static Presentation presentationFor(OverlayKind kind, qreal windowWidth);
  static CardLimits cardLimits(OverlayKind kind, qreal windowHeight, qreal maxWidth = 480, qreal heightFactor = 0.86,
                           std::optional<qreal> aspectRatio = std::nullopt);
  // The card's size in a window: within the margins and its limits; with an
  // aspect ratio the largest such size; in sheet style as tall as the content.
  static QSizeF cardSize(const CardLimits& limits, QSizeF window, QSizeF contentImplicit);
  // A bottom sheet on a narrow window.
  static QSizeF bottomSheetSize(QSizeF window, qreal contentHeight, bool scrollControlled);
  static PopoverPlacement placePopover(QRectF anchor, QSizeF overlay, qreal width, int itemCount,
                                       qreal headerHeight, PopoverSide side, qreal rowHeight = kPopoverRowHeight,
                                       PopoverAlign align = PopoverAlign::Start);
  // The width a card needs so that no row's label is cut: at least the
  // asked width, at most the overlay's width less the margins.
  static qreal popoverWidthFor(const QList<PopoverItem>& items, qreal width, qreal overlayWidth);
  // One row's label, icon and padding, in the menu's font.
  static qreal popoverRowWidth(const PopoverItem& item);
  // What an app bar shows at its start: "close" inside a card, "back" on a
  // page that can go back, "" for nothing.
  static QString leadingFor(bool inCard, bool inPage, bool canPop);
  // A sheet dragged down by more than a third of its height closes.
  static bool sheetDragDismisses(qreal offset, qreal sheetHeight) { return offset > sheetHeight / 3; }
  // An alignment (-1..1 on each axis) as a point of a w x h box.
  static QPointF alignmentPoint(qreal ax, qreal ay, qreal w, qreal h) { return {(ax + 1) / 2 * w, (ay + 1) / 2 * h}; }

  // QML API. content: a Component, or the type name of a page in module
  // Zelvo. options: the named arguments ("maxWidth", "heightFactor",
  // "aspectRatio", "isScrollControlled", "side", "header", "headerHeight",
  // "fitContent": a modal card as tall as its content; for popovers
  // "align": "end" to line the card's right edge up with the anchor's)
  // and "properties" for the content. callback(value) runs once; value is
  // undefined when the user dismissed it.
  Q_INVOKABLE zelvo::OverlayEntry* showAppModal(const QVariant& content, const QVariantMap& options = {},
                                                const QJSValue& callback = {});
  Q_INVOKABLE zelvo::OverlayEntry* showAppSheet(const QVariant& content, const QVariantMap& options = {},
                                                const QJSValue& callback = {});
  Q_INVOKABLE zelvo::OverlayEntry* showPortraitModal(const QVariant& content, const QVariantMap& options = {},
                                                     const QJSValue& callback = {});
  // A plain dialog: a card as tall as its content (options "maxWidth",
  // default 400, and "barrierDismissible"), on every window width.
  Q_INVOKABLE zelvo::OverlayEntry* showDialog(const QVariant& content, const QVariantMap& options = {},
                                              const QJSValue& callback = {});
  // A route over every page that fades in and out (options "transitionMs",
  // default 200, and "closeTransitionMs", default 160) with a transparent
  // barrier; its content draws the whole page.
  Q_INVOKABLE zelvo::OverlayEntry* pushRoute(const QVariant& content, const QVariantMap& options = {},
                                             const QJSValue& callback = {});
  Q_INVOKABLE zelvo::OverlayEntry* showAppPopover(const QRectF& anchor, const QVariantList& items, qreal width,
                                                  const QVariantMap& options = {}, const QJSValue& callback = {});

  // The rectangle of item in the overlay's coordinates; null when either is
  // not laid out.
  Q_INVOKABLE QVariant anchorRectOf(QQuickItem* item) const;
  // Whether the window that item (else the host) lies in is wide.
  Q_INVOKABLE bool isWideAt(QQuickItem* item) const;
  Q_INVOKABLE bool inModalCard(QQuickItem* item) const { return ModalScope::of(item); }
  Q_INVOKABLE QString leadingAt(QQuickItem* item) const;
  // The icon and tooltip of that leading button ("" for none).
  Q_INVOKABLE QString leadingIconAt(QQuickItem* item) const;
  Q_INVOKABLE QString leadingTooltipAt(QQuickItem* item) const;
  // The leading button's action: closes the entry item lies in, else goes
  // back on the router.
  Q_INVOKABLE void goBack(QQuickItem* item);
  // Whether an app bar at item paints its own surface: not inside a card or
  // a sheet, which give it theirs (and its rounded corners).
  Q_INVOKABLE bool needsOwnSurface(QQuickItem* item) const;
  // Whether the scene graph can blur (not on the software renderer).
  Q_INVOKABLE bool blurAvailable(QQuickItem* item) const;
  Q_INVOKABLE QPointF alignmentPointOf(qreal ax, qreal ay, qreal w, qreal h) const {
    return alignmentPoint(ax, ay, w, h);
  }
  Q_INVOKABLE bool sheetDragDismissesAt(qreal offset, qreal sheetHeight) const {
    return sheetDragDismisses(offset, sheetHeight);
  }
  // Closes the entry that item lies in with value; false when it lies in none.
  Q_INVOKABLE bool close(QQuickItem* item, const QVariant& value = {});
  Q_INVOKABLE bool dismiss(QQuickItem* item);
  Q_INVOKABLE void dismissAll();
  Q_INVOKABLE QSizeF cardSizeOf(zelvo::OverlayEntry* entry, qreal windowWidth, qreal windowHeight,
                                qreal implicitWidth, qreal implicitHeight) const;
  Q_INVOKABLE QSizeF bottomSheetSizeOf(zelvo::OverlayEntry* entry, qreal windowWidth, qreal windowHeight,
                                       qreal contentHeight) const;
  Q_INVOKABLE void showSnackBar(const QString& text);
  // A snack bar with a button; action runs once when it is pressed.
  void showSnackBarWithAction(const QString& text, const QString& actionLabel, std::function<void()> action);
  // The button was pressed: hides the bar's action and runs it.
  Q_INVOKABLE void triggerSnackAction();

  // The host layer registers itself when it is created.
  Q_INVOKABLE void attachHost(QQuickItem* host);
  QQuickItem* host() const { return _host; }

  QAbstractListModel* entries() { return &_model; }
  int count() const { return int(_model.entries().size()); }
  QString snackText() const { return _snackText; }
  int snackSerial() const { return _snackSerial; }
  QString snackAction() const { return _snackAction; }
  int snackMs() const { return kSnackMs; }
  qreal dragHandleStrip() const { return kDragHandleStrip; }

  // C++ callers.
  OverlayEntry* open(OverlayKind kind, QQmlComponent* content, const QVariantMap& options,
                     const QJSValue& callback = {});

 signals:
  void countChanged();
  void snackChanged();
  // The snack bar's button was pressed (the bar hides).
  void snackActionTaken();

 private:
  explicit Overlays(QObject* parent = nullptr);
  QSizeF windowSize() const;
  QQmlComponent* componentFor(const QVariant& content);
  void add(OverlayEntry* entry, const QJSValue& callback);

  OverlayEntryModel _model;
  QPointer<QQuickItem> _host;
  QString _snackText;
  QString _snackAction;
  std::function<void()> _snackCallback;
  int _snackSerial = 0;
};

}  // namespace zelvo
