/*
 * Opens modals, sheets, dialogs, routes and popover menus as OverlayEntry objects, works out their
 * sizes and places, and holds the state of the snack bar. An entry gets its presentation, limits
 * and content first and then goes through add(), which puts it in the model the host draws from.
 * It ends in two steps: finish() hands out the result once, and remove(), called after the closing
 * transition, takes it out of the model and deletes it. Items find the entry they lie in by
 * walking up to a ModalScope, so app bars and buttons can close it without holding a pointer.
 */
#include "core/widgets/overlays/overlays.h"

#include "core/util/display_text.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QRegularExpression>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "core/navigation/router.h"
#include "core/providers/app_container.h"
#include "core/theme/motion.h"
#include "core/theme/theme_controller.h"

namespace zelvo {

namespace {

// Turns null by itself when the application object deletes its child, so instance() never returns
// a dangling pointer.
QPointer<Overlays> g_overlays;

// Falls back both when the key is missing and when its value does not convert to a number. A
// numeric string such as "320" is accepted as 320.
qreal optionReal(const QVariantMap& options, const char* key, qreal fallback) {
  const QVariant v = options.value(QLatin1String(key));
  bool ok = false;
  const qreal r = v.toReal(&ok);
  return ok ? r : fallback;
}

}  // namespace

// ---- PopoverItem ----

PopoverItem PopoverItem::fromVariant(const QVariant& v) {
  const QVariantMap m = v.toMap();
  PopoverItem item;
  item.value = m.value(QStringLiteral("value"));
  item.label = m.value(QStringLiteral("label")).toString();
  item.iconName = m.value(QStringLiteral("icon")).toString();
  // "icon" wins; "iconName" is read only when it is missing or empty.
  if (item.iconName.isEmpty()) item.iconName = m.value(QStringLiteral("iconName")).toString();
  item.destructive = m.value(QStringLiteral("destructive")).toBool();
  return item;
}

// ---- OverlayEntry ----

OverlayEntry::OverlayEntry(OverlayKind kind, Presentation presentation, QObject* parent)
    : QObject(parent), _kind(kind), _presentation(presentation) {}

// Differs from kindName() for the same entry: a Sheet opened in a wide window has kind "sheet" but
// presentation "card".
QString OverlayEntry::presentationName() const {
  switch (_presentation) {
    case Presentation::Card: return QStringLiteral("card");
    case Presentation::Page: return QStringLiteral("page");
    case Presentation::BottomSheet: return QStringLiteral("sheet");
    case Presentation::Popover: return QStringLiteral("popover");
    case Presentation::Route: return QStringLiteral("route");
  }
  return {};
}

// Recomputed for the height passed in, so a card follows a window that is resized. The other
// limits stay as they were when the entry was opened.
CardLimits OverlayEntry::cardFor(qreal windowHeight) const {
  CardLimits limits = Overlays::cardLimits(_kind, windowHeight, _maxWidth, _heightFactor, _aspectRatio);
  // Sheet style makes cardSize() use the content's height. An aspect ratio already fixes the
  // height, so fitContent gives way to it.
  if (_fitContent && !limits.aspectRatio) limits.sheetStyle = true;
  return limits;
}

QString OverlayEntry::kindName() const {
  switch (_kind) {
    case OverlayKind::Modal: return QStringLiteral("modal");
    case OverlayKind::Sheet: return QStringLiteral("sheet");
    case OverlayKind::Portrait: return QStringLiteral("portrait");
    case OverlayKind::Popover: return QStringLiteral("popover");
    case OverlayKind::Route: return QStringLiteral("route");
    case OverlayKind::Dialog: return QStringLiteral("dialog");
  }
  return {};
}

// The time to open. Sheets and dialogs shown as cards have their own duration, apart from the
// other cards; a route carries the one it was pushed with.
int OverlayEntry::transitionMs() const {
  switch (_presentation) {
    case Presentation::Card:
      return _kind == OverlayKind::Sheet || _kind == OverlayKind::Dialog ? Motion::kSheetCardMs : Motion::kModalMs;
    case Presentation::Page: return Motion::kPageMs;
    case Presentation::BottomSheet: return Motion::kSheetInMs;
    case Presentation::Popover: return Motion::kPopoverMs;
    case Presentation::Route: return _routeInMs;
  }
  return 0;
}

// Only routes and bottom sheets close at a speed of their own; cards, pages and popovers take
// transitionMs() both ways.
int OverlayEntry::closeTransitionMs() const {
  if (_presentation == Presentation::Route) return _routeOutMs;
  return _presentation == Presentation::BottomSheet ? Motion::kSheetOutMs : transitionMs();
}

// Builds plain maps with the colours already resolved from the current theme. The colours are
// therefore a snapshot, and rowsChanged must be emitted when the theme changes for QML to read
// them again.
QVariantList OverlayEntry::rows() const {
  const ThemeController* theme = ThemeController::instance();
  // Where one row has an icon (a check on the chosen one) every label starts
  // after an icon's place, so the labels line up.
  const bool iconSlot =
      std::any_of(_items.cbegin(), _items.cend(), [](const PopoverItem& item) { return !item.iconName.isEmpty(); });
  QVariantList out;
  for (int i = 0; i < _items.size(); ++i) {
    const PopoverItem& item = _items[i];
    out.append(QVariantMap{
        {QStringLiteral("index"), i},
        {QStringLiteral("value"), item.value},
        {QStringLiteral("label"), item.label},
        {QStringLiteral("icon"), item.iconName},
        {QStringLiteral("hasIcon"), !item.iconName.isEmpty()},
        {QStringLiteral("iconSlot"), iconSlot},
        {QStringLiteral("destructive"), item.destructive},
        {QStringLiteral("labelColor"), item.destructive ? theme->error() : theme->onSurface()},
        {QStringLiteral("iconColor"), item.destructive ? theme->error() : theme->textSecondary()},
    });
  }
  return out;
}

// Creates the object in two phases, so that the initial properties, the parent and the size are in
// place before completeCreate() finishes the bindings and runs Component.onCompleted. Returns
// null, with a warning for component errors, when nothing could be created.
QQuickItem* OverlayEntry::instantiate(QQmlComponent* component, const QVariantMap& properties, QQuickItem* parent,
                                      bool fillHeight) {
  if (!component || !parent) return nullptr;
  if (component->isError()) {
    qWarning().noquote() << component->errorString();
    return nullptr;
  }
  // A component declared in QML keeps the context it was written in, so its content still sees the
  // ids and properties around it. One built from text has none and takes the parent's.
  QQmlContext* context = component->creationContext();
  if (!context) context = qmlContext(parent);
  if (!context) return nullptr;
  QObject* object = component->beginCreate(context);
  if (!object) {
    qWarning().noquote() << component->errorString();
    return nullptr;
  }
  // Must come between beginCreate() and completeCreate(): required properties have to be set by
  // then.
  if (!properties.isEmpty()) component->setInitialProperties(object, properties);
  auto* item = qobject_cast<QQuickItem*>(object);
  // The QObject parent sets the lifetime and the item parent below sets where it is drawn; both
  // are needed.
  object->setParent(parent);
  if (item) {
    item->setParentItem(parent);
    // The content fills the card, page or sheet it is placed in.
    item->setWidth(parent->width());
    // Set by hand instead of by a binding. The item is the connection's context, so the connection
    // ends when the item is destroyed.
    QObject::connect(parent, &QQuickItem::widthChanged, item, [item, parent] { item->setWidth(parent->width()); });
    if (fillHeight) {
      item->setHeight(parent->height());
      QObject::connect(parent, &QQuickItem::heightChanged, item,
                       [item, parent] { item->setHeight(parent->height()); });
    }
  }
  // Each successful beginCreate() needs this call, even for an object that is not an Item and is
  // deleted right after.
  component->completeCreate();
  if (!item) {
    delete object;
    return nullptr;
  }
  return item;
}

// Takes the full size of its parent, unlike the header, which follows only the width and keeps its
// own height.
QQuickItem* OverlayEntry::createContent(QQuickItem* parent) { return instantiate(_content, _properties, parent, true); }

QQuickItem* OverlayEntry::createHeader(QQuickItem* parent) { return instantiate(_header, {}, parent, false); }

// A value that is not a function, such as the default undefined, is ignored and the entry
// completes through its signals alone. The engine is kept to convert the result for the callback.
void OverlayEntry::setCallback(const QJSValue& callback, QJSEngine* engine) {
  if (!callback.isCallable()) return;
  _callback = callback;
  _engine = engine;
}

// The one way an entry completes, with chosen telling a value from a dismissal. Handlers run in a
// fixed order: closingChanged, finished, then the callback. Later calls do nothing, so a double
// tap or a dismiss() during the closing transition cannot deliver a second result.
void OverlayEntry::finish(const QVariant& value, bool chosen) {
  if (_done) return;
  // Set before anything is emitted, so that a handler calling close() or dismiss() again returns
  // at once.
  _done = true;
  // Any handler below may lead to this entry's deletion. The guard is checked before each later
  // use of a member.
  QPointer<OverlayEntry> self(this);
  // Holds back remove() while handlers run; it is lowered again only if the entry still exists.
  ++_delivering;
  emit closingChanged();
  if (self) emit finished(value, chosen);
  if (self && _callback.isCallable()) {
    QJSValue callback = _callback;
    // Dropped before the call, so the entry no longer keeps the function and what it captures
    // alive.
    _callback = QJSValue();
    // A dismissal passes undefined, as does a chosen value when there is no engine to convert it.
    const QJSValue arg = chosen && _engine ? _engine->toScriptValue(value) : QJSValue(QJSValue::UndefinedValue);
    const QJSValue result = callback.call({arg});
    if (result.isError()) qWarning().noquote() << result.toString();
  }
  if (!self) return;
  --_delivering;
  // Removal asked for meanwhile waits until the handler that closed the
  // entry has returned as well.
  if (_delivering == 0 && _removeWanted)
    QMetaObject::invokeMethod(this, &OverlayEntry::removeNow, Qt::QueuedConnection);
}

void OverlayEntry::close(const QVariant& value) { finish(value, true); }

void OverlayEntry::dismiss() { finish(QVariant(), false); }

// An index outside the rows is ignored and the popover stays open.
void OverlayEntry::choose(int index) {
  if (index < 0 || index >= _items.size()) return;
  finish(_items[index].value, true);
}

// Also ends an entry that was never closed, which then completes as dismissed first. Called while
// a result is being delivered, it only notes the wish, and finish() queues the removal for later.
void OverlayEntry::remove() {
  QPointer<OverlayEntry> self(this);
  if (!_done) finish(QVariant(), false);
  // The handlers run by finish() may have destroyed the entry.
  if (!self) return;
  if (_delivering > 0) {
    _removeWanted = true;
    return;
  }
  removeNow();
}

// The direct call in remove() and the one queued by finish() can both arrive, so only the first
// emits removed(). Overlays answers that signal by dropping the row and scheduling the deletion.
void OverlayEntry::removeNow() {
  if (_removed) return;
  _removed = true;
  _removeWanted = false;
  emit removed();
}

// ---- OverlayEntryModel ----

int OverlayEntryModel::rowCount(const QModelIndex& parent) const {
  // A flat list: an entry has no child rows.
  return parent.isValid() ? 0 : int(_entries.size());
}

QVariant OverlayEntryModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= _entries.size() || role != Qt::UserRole) return {};
  // Passed as QObject*, the form in which QML reads the entry's properties through the "entry"
  // role.
  return QVariant::fromValue(static_cast<QObject*>(_entries[index.row()]));
}

QHash<int, QByteArray> OverlayEntryModel::roleNames() const { return {{Qt::UserRole, "entry"}}; }

// New entries go last, which makes the last row the topmost one.
void OverlayEntryModel::append(OverlayEntry* entry) {
  const int row = int(_entries.size());
  beginInsertRows({}, row, row);
  _entries.append(entry);
  endInsertRows();
}

void OverlayEntryModel::removeEntry(OverlayEntry* entry) {
  const qsizetype row = _entries.indexOf(entry);
  // An entry opened without a host never entered the model, yet its removal passes through here
  // too.
  if (row < 0) return;
  beginRemoveRows({}, int(row), int(row));
  _entries.removeAt(row);
  endRemoveRows();
}

// ---- ModalScope ----

void ModalScope::setEntry(OverlayEntry* entry) {
  if (_entry == entry) return;
  _entry = entry;
  emit entryChanged();
}

// Looks at the ancestors first and takes the closest scope among them. The item itself counts only
// when no ancestor is a scope, so a scope nested in another one yields the outer scope.
ModalScope* ModalScope::nearest(const QQuickItem* item) {
  for (QQuickItem* p = item ? item->parentItem() : nullptr; p; p = p->parentItem()) {
    if (auto* scope = qobject_cast<ModalScope*>(p)) return scope;
  }
  if (auto* self = qobject_cast<ModalScope*>(const_cast<QQuickItem*>(item))) return self;
  return nullptr;
}

// True for cards only: an item in a page, bottom sheet, popover or route has a scope but gets
// false.
bool ModalScope::of(const QQuickItem* item) {
  const ModalScope* scope = nearest(item);
  return scope && scope->card();
}

// ---- Overlays ----

Overlays* Overlays::instance() {
  // Made on first use and owned by the application object, so the application must exist by then.
  if (!g_overlays) g_overlays = new Overlays(QCoreApplication::instance());
  return g_overlays;
}

Overlays* Overlays::create(QQmlEngine*, QJSEngine*) {
  Overlays* overlays = instance();
  // Without this the QML engine would take ownership of the singleton and delete an object that
  // C++ still uses.
  QQmlEngine::setObjectOwnership(overlays, QQmlEngine::CppOwnership);
  return overlays;
}

Overlays::Overlays(QObject* parent) : QObject(parent) {}

// Popovers, routes and dialogs ignore the width. For the rest 700 is the turning point: at 700 a
// Sheet is a card, at 699 a bottom sheet, while a Modal or Portrait at 699 becomes a page.
Presentation Overlays::presentationFor(OverlayKind kind, qreal windowWidth) {
  if (kind == OverlayKind::Popover) return Presentation::Popover;
  if (kind == OverlayKind::Route) return Presentation::Route;
  if (kind == OverlayKind::Dialog || isWide(windowWidth)) return Presentation::Card;
  return kind == OverlayKind::Sheet ? Presentation::BottomSheet : Presentation::Page;
}

// Sheet and Portrait have fixed limits and ignore maxWidth, heightFactor and aspectRatio; Dialog
// ignores only the ratio. In a window 800 high a Sheet may be 640 tall, a Portrait 752 and a Modal
// with the default factor 688.
CardLimits Overlays::cardLimits(OverlayKind kind, qreal windowHeight, qreal maxWidth, qreal heightFactor,
                            std::optional<qreal> aspectRatio) {
  switch (kind) {
    case OverlayKind::Sheet: return CardLimits{460, 0.8 * windowHeight, true, std::nullopt};
    case OverlayKind::Portrait: return CardLimits{460, 0.94 * windowHeight, false, 0.5625};
    case OverlayKind::Dialog: return CardLimits{maxWidth, heightFactor * windowHeight, true, std::nullopt};
    case OverlayKind::Modal:
    case OverlayKind::Popover:
    case OverlayKind::Route: break;
  }
  return CardLimits{maxWidth, heightFactor * windowHeight, false, aspectRatio};
}

QSizeF Overlays::cardSize(const CardLimits& limits, QSizeF window, QSizeF contentImplicit) {
  // The margin applies on both sides, and a window smaller than the two margins gives 0 instead of
  // a negative size.
  const qreal width = std::max<qreal>(0, std::min(limits.maxWidth, window.width() - 2 * kCardMargin));
  const qreal height = std::max<qreal>(0, std::min(limits.maxHeight, window.height() - 2 * kCardMargin));
  if (limits.aspectRatio && *limits.aspectRatio > 0) {
    const qreal ratio = *limits.aspectRatio;
    // Takes the width unless the height is the tighter limit. A Portrait card in a 1000 x 800
    // window has 460 x 752 to use; 752 * 0.5625 = 423, so it becomes 423 x 752. In a window 1200
    // high the width limits it, to 460 x about 818.
    const qreal w = std::min(width, height * ratio);
    return {w, w / ratio};
  }
  // The content's height up to the limit: with a limit of 640, content of 300 gives 300 and
  // content of 900 gives 640.
  if (limits.sheetStyle) return {width, std::min(height, std::max<qreal>(0, contentImplicit.height()))};
  return {width, height};
}

QSizeF Overlays::bottomSheetSize(QSizeF window, qreal contentHeight, bool scrollControlled) {
  // Without scroll control a sheet stays within 9/16 of the height.
  const qreal maxHeight = scrollControlled ? window.height() : window.height() * 9.0 / 16.0;
  // In a 400 x 800 window, content 600 high gives 400 x 450, or 400 x 600 with scroll control.
  return {std::min(window.width(), kBottomSheetMaxWidth), std::min(std::max<qreal>(0, contentHeight), maxHeight)};
}

// Estimates the card's height from its rows, keeps it inside the overlay by kPopoverGap, and finds
// the point it grows from. Above is a wish: the card goes below when there is no room over the
// anchor, while Below is never turned round.
PopoverPlacement Overlays::placePopover(QRectF anchor, QSizeF overlay, qreal width, int itemCount,
                                        qreal headerHeight, PopoverSide side, qreal rowHeight, PopoverAlign align) {
  PopoverPlacement p;
  // Three rows of 40 without a header give 120 + 12 = 132.
  const qreal h = itemCount * rowHeight + 2 * kPopoverPadding + headerHeight;
  p.estimatedHeight = h;
  const qreal wantedLeft = align == PopoverAlign::End ? anchor.right() - width : anchor.left();
  // The inner max keeps the upper bound from falling under the lower one when the card is wider
  // than the overlay, which std::clamp does not allow. Such a card starts at the gap and runs over
  // the right edge.
  p.left = std::clamp(wantedLeft, kPopoverGap, std::max(kPopoverGap, overlay.width() - width - kPopoverGap));
  // With a height of 132, an anchor at top 300 puts the card at 300 - 132 - 8 = 160. An anchor at
  // top 100 would give -40, so the card goes below.
  if (side == PopoverSide::Above && anchor.top() - h - kPopoverGap >= kPopoverGap) {
    p.above = true;
    p.top = anchor.top() - h - kPopoverGap;
  } else {
    p.above = false;
    p.top = std::clamp(anchor.bottom() + kPopoverGap, kPopoverGap,
                       std::max(kPopoverGap, overlay.height() - h - kPopoverGap));
  }
  // Points the growth at the anchor's centre even when clamping moved the card. For a card 200
  // wide at left 100 and an anchor centred on 120, the fraction is 0.1 and originX is -0.8.
  const qreal fraction = width > 0 ? std::clamp((anchor.center().x() - p.left) / width, 0.0, 1.0) : 0.5;
  p.originX = fraction * 2 - 1;
  p.originY = p.above ? 1 : -1;
  return p;
}

// Must stay in step with the layout in PopoverRow.qml, since a change of padding or icon size
// there makes this width wrong.
qreal Overlays::popoverRowWidth(const PopoverItem& item) {
  // The row of PopoverRow.qml: 12 px, the 18 px icon and 10 px, the label, 12 px.
  QFont font = QGuiApplication::font();
  const ThemeController* theme = ThemeController::instance();
  font.setPixelSize(theme ? theme->menuFontSize() : 14);
  const qreal label = std::ceil(QFontMetricsF(font).horizontalAdvance(item.label));
  // A label 51 wide needs 77 without an icon and 105 with one. The last 2 px are spare room beyond
  // the row's paddings.
  return 12 + (item.iconName.isEmpty() ? 0 : 18 + 10) + label + 12 + 2;
}

// Widens the asked width to the longest row. A row without an icon is charged 28 px more when
// another row has one, matching the iconSlot that rows() reports.
qreal Overlays::popoverWidthFor(const QList<PopoverItem>& items, qreal width, qreal overlayWidth) {
  qreal needed = width;
  // Every label starts after the icon's place once one row has an icon.
  const bool iconSlot =
      std::any_of(items.cbegin(), items.cend(), [](const PopoverItem& item) { return !item.iconName.isEmpty(); });
  for (const PopoverItem& item : items)
    needed = std::max(needed, popoverRowWidth(item) + (iconSlot && item.iconName.isEmpty() ? 18 + 10 : 0));
  // Limits the growth, not the asked width: with 200 asked in an overlay 400 wide the card may
  // reach 384, but a request above that is kept. An unknown overlay width, 0 or less, sets no
  // limit.
  if (overlayWidth > 0) needed = std::min(needed, std::max(width, overlayWidth - 2 * kPopoverGap));
  return std::ceil(needed);
}

QString Overlays::leadingFor(bool inCard, bool inPage, bool canPop) {
  if (inCard) return QStringLiteral("close");
  if (inPage || canPop) return QStringLiteral("back");
  return {};
}

// Call it with the new host before opening entries meant for it. Entries still open are removed
// and complete as dismissed, and attaching the same host again changes nothing.
void Overlays::attachHost(QQuickItem* host) {
  if (host == _host) return;
  // Entries of a host that is gone can never finish their closing transition.
  const QList<OverlayEntry*> stale = _model.entries();
  // Walks a copy, because remove() can take the entry out of the model during the loop.
  for (OverlayEntry* entry : stale) entry->remove();
  _host = host;
}

// Without a host this is an invalid size of -1 x -1, which counts as narrow in presentationFor().
QSizeF Overlays::windowSize() const {
  if (!_host) return {};
  if (QQuickWindow* w = _host->window()) return w->size();
  return _host->size();
}

// Accepts a Component, a bare type name or a URL. "SettingsPage" matches the pattern and is
// wrapped in a one-line document that imports Zelvo; "qrc:/page.qml" does not and is loaded as a
// URL. Text needs a host, whose engine compiles it.
QQmlComponent* Overlays::componentFor(const QVariant& content) {
  if (auto* component = qobject_cast<QQmlComponent*>(content.value<QObject*>())) return component;
  const QString text = content.toString();
  QQmlEngine* engine = _host ? qmlEngine(_host) : nullptr;
  if (text.isEmpty() || !engine) return nullptr;
  // Parented here for now; the callers recognise this parent and hand the component over to the
  // entry.
  auto* component = new QQmlComponent(engine, this);
  static const QRegularExpression typeName(QStringLiteral("^[A-Z][A-Za-z0-9_]*$"));
  if (typeName.match(text).hasMatch())
    component->setData(QByteArrayLiteral("import Zelvo\n") + text.toUtf8() + QByteArrayLiteral(" {}\n"), QUrl());
  else
    component->loadUrl(QUrl(text));
  return component;
}

// The presentation is chosen once, from the width at this moment, and does not change if the
// window is resized later. Everything must be set on the entry before add(), because QML reads
// most of these as constant properties.
OverlayEntry* Overlays::open(OverlayKind kind, QQmlComponent* content, const QVariantMap& options,
                             const QJSValue& callback) {
  const QSizeF window = windowSize();
  auto* entry = new OverlayEntry(kind, presentationFor(kind, window.width()), this);
  std::optional<qreal> aspect;
  // Set only when the option is present. A value that is not a number becomes 0, which cardSize()
  // treats as no ratio.
  if (options.contains(QStringLiteral("aspectRatio"))) aspect = optionReal(options, "aspectRatio", 0);
  entry->_maxWidth = optionReal(options, "maxWidth", 480);
  entry->_heightFactor = optionReal(options, "heightFactor", 0.86);
  entry->_aspectRatio = aspect;
  entry->_scrollControlled = options.value(QStringLiteral("isScrollControlled")).toBool();
  entry->_fitContent = options.value(QStringLiteral("fitContent")).toBool();
  entry->_barrierDismissible = options.value(QStringLiteral("barrierDismissible"), true).toBool();
  entry->_content = content;
  entry->_properties = options.value(QStringLiteral("properties")).toMap();
  // A component made by componentFor() now dies with its entry. One that the caller passed in
  // keeps its owner.
  if (content && content->parent() == this) content->setParent(entry);
  add(entry, callback);
  return entry;
}

void Overlays::add(OverlayEntry* entry, const QJSValue& callback) {
  entry->setCallback(callback, _host ? qmlEngine(_host) : nullptr);
  // Connected before the host check, so entries that are never drawn are cleaned up the same way.
  connect(entry, &OverlayEntry::removed, this, [this, entry] {
    _model.removeEntry(entry);
    emit countChanged();
    // Not deleted directly: the entry is still inside its own removeNow(), emitting the signal
    // that led here.
    entry->deleteLater();
  });
  if (!_host) {
    // Nothing can draw it: it completes with nothing, after the caller has
    // had the chance to connect.
    QTimer::singleShot(0, entry, [entry] { entry->remove(); });
    return;
  }
  _model.append(entry);
  emit countChanged();
}

OverlayEntry* Overlays::showAppModal(const QVariant& content, const QVariantMap& options, const QJSValue& callback) {
  return open(OverlayKind::Modal, componentFor(content), options, callback);
}

OverlayEntry* Overlays::pushRoute(const QVariant& content, const QVariantMap& options, const QJSValue& callback) {
  auto* entry = new OverlayEntry(OverlayKind::Route, Presentation::Route, this);
  // A negative time becomes 0, which means no transition.
  entry->_routeInMs = qMax(0, options.value(QStringLiteral("transitionMs"), 200).toInt());
  entry->_routeOutMs = qMax(0, options.value(QStringLiteral("closeTransitionMs"), 160).toInt());
  QQmlComponent* component = componentFor(content);
  entry->_content = component;
  entry->_properties = options.value(QStringLiteral("properties")).toMap();
  if (component && component->parent() == this) component->setParent(entry);
  add(entry, callback);
  return entry;
}

OverlayEntry* Overlays::showAppSheet(const QVariant& content, const QVariantMap& options, const QJSValue& callback) {
  return open(OverlayKind::Sheet, componentFor(content), options, callback);
}

OverlayEntry* Overlays::showPortraitModal(const QVariant& content, const QVariantMap& options,
                                          const QJSValue& callback) {
  return open(OverlayKind::Portrait, componentFor(content), options, callback);
}

OverlayEntry* Overlays::showDialog(const QVariant& content, const QVariantMap& options, const QJSValue& callback) {
  // Works on a copy, to replace the general default of 480 with 400 unless the caller gave a
  // width.
  QVariantMap withWidth = options;
  if (!withWidth.contains(QStringLiteral("maxWidth"))) withWidth.insert(QStringLiteral("maxWidth"), 400);
  return open(OverlayKind::Dialog, componentFor(content), withWidth, callback);
}

OverlayEntry* Overlays::showAppPopover(const QRectF& anchor, const QVariantList& items, qreal width,
                                       const QVariantMap& options, const QJSValue& callback) {
  auto* entry = new OverlayEntry(OverlayKind::Popover, Presentation::Popover, this);
  for (const QVariant& v : items) entry->_items.append(PopoverItem::fromVariant(v));
  // The anchor is in the host's coordinates, so the host's own size bounds the card, not the
  // window's.
  const QSizeF overlay = _host ? _host->size() : windowSize();
  // A header (the reaction row) sets its own width; rows widen the card to
  // their labels.
  entry->_header = qobject_cast<QQmlComponent*>(options.value(QStringLiteral("header")).value<QObject*>());
  entry->_popoverWidth = entry->_header ? width : popoverWidthFor(entry->_items, width, overlay.width());
  const qreal headerHeight = optionReal(options, "headerHeight", 0);
  entry->_rowHeight = optionReal(options, "rowHeight", kPopoverRowHeight);
  const PopoverSide side =
      options.value(QStringLiteral("side")).toString() == QLatin1String("below") ? PopoverSide::Below
                                                                                 : PopoverSide::Above;
  const PopoverAlign align =
      options.value(QStringLiteral("align")).toString() == QLatin1String("end") ? PopoverAlign::End
                                                                                : PopoverAlign::Start;
  entry->_placement = placePopover(anchor, overlay, entry->_popoverWidth, int(items.size()), headerHeight, side,
                                   entry->_rowHeight, align);
  // The row colours come from the theme, so an open menu is told to read its rows again. The entry
  // is the receiver, and its deletion ends the connection.
  connect(ThemeController::instance(), &ThemeController::changed, entry, &OverlayEntry::rowsChanged);
  add(entry, callback);
  return entry;
}

QVariant Overlays::anchorRectOf(QQuickItem* item) const {
  // Positions can be mapped only between items of the same window; otherwise the result is an
  // invalid QVariant, which callers must check for.
  if (!item || !_host || !item->window() || item->window() != _host->window()) return {};
  const QPointF topLeft = item->mapToItem(_host, QPointF(0, 0));
  return QRectF(topLeft, item->size());
}

bool Overlays::isWideAt(QQuickItem* item) const {
  if (item && item->window()) return isWide(item->window()->width());
  return isWide(windowSize().width());
}

// The router is asked only outside every scope. An app bar in a bottom sheet, popover or route
// therefore gets no leading button, even when the page beneath could go back.
QString Overlays::leadingAt(QQuickItem* item) const {
  const ModalScope* scope = ModalScope::nearest(item);
  const bool inCard = scope && scope->card();
  const bool inPage = scope && scope->entry() && scope->entry()->presentationValue() == Presentation::Page;
  bool canPop = false;
  if (!scope) {
    // Only a router that exists already: asking must not start a session.
    ProviderContainer* container = appContainer();
    if (container && container->exists(routerProvider)) canPop = container->read(routerProvider).canPop();
  }
  return leadingFor(inCard, inPage, canPop);
}

QString Overlays::leadingIconAt(QQuickItem* item) const {
  static const QString closeIcon = QStringLiteral("x");
  static const QString backIcon = QStringLiteral("arrow-left");
  const QString kind = leadingAt(item);
  if (kind == QLatin1String("close")) return closeIcon;
  if (kind == QLatin1String("back")) return backIcon;
  return {};
}

QString Overlays::leadingTooltipAt(QQuickItem* item) const {
  const QString kind = leadingAt(item);
  if (kind == QLatin1String("close")) return QStringLiteral("Закрыть");
  if (kind == QLatin1String("back")) return QStringLiteral("Назад");
  return {};
}

// The entry around the item comes first, so going back inside an overlay never pops the page under
// it. With neither an entry nor a page to pop, nothing happens.
void Overlays::goBack(QQuickItem* item) {
  if (ModalScope* scope = ModalScope::nearest(item); scope && scope->entry()) {
    scope->entry()->dismiss();
    return;
  }
  ProviderContainer* container = appContainer();
  if (container && container->exists(routerProvider) && container->read(routerProvider).canPop()) container->read(routerProvider).pop();
}

// True on plain pages and in Page, Popover and Route entries.
bool Overlays::needsOwnSurface(QQuickItem* item) const {
  const ModalScope* scope = ModalScope::nearest(item);
  if (!scope || !scope->entry()) return true;
  const Presentation p = scope->entry()->presentationValue();
  return p != Presentation::Card && p != Presentation::BottomSheet;
}

bool Overlays::blurAvailable(QQuickItem* item) const {
  QQuickWindow* window = item ? item->window() : nullptr;
  if (!window || !window->rendererInterface()) return false;
  return window->rendererInterface()->graphicsApi() != QSGRendererInterface::Software;
}

// True means that an entry was found, not that the value was delivered: an entry that is already
// closing ignores it.
bool Overlays::close(QQuickItem* item, const QVariant& value) {
  ModalScope* scope = ModalScope::nearest(item);
  if (!scope || !scope->entry()) return false;
  scope->entry()->close(value);
  return true;
}

bool Overlays::dismiss(QQuickItem* item) {
  ModalScope* scope = ModalScope::nearest(item);
  if (!scope || !scope->entry()) return false;
  scope->entry()->dismiss();
  return true;
}

// Entries stay in the model until the host has played their transitions and called remove(). Those
// opened by a callback during the walk are not dismissed.
void Overlays::dismissAll() {
  // A result action may open another entry: walk a copy.
  const QList<OverlayEntry*> entries = _model.entries();
  for (OverlayEntry* entry : entries) entry->dismiss();
}

QSizeF Overlays::cardSizeOf(OverlayEntry* entry, qreal windowWidth, qreal windowHeight, qreal implicitWidth,
                            qreal implicitHeight) const {
  if (!entry) return {};
  // The height limit follows the window as it is now.
  return cardSize(entry->cardFor(windowHeight), {windowWidth, windowHeight}, {implicitWidth, implicitHeight});
}

QSizeF Overlays::bottomSheetSizeOf(OverlayEntry* entry, qreal windowWidth, qreal windowHeight,
                                   qreal contentHeight) const {
  return bottomSheetSize({windowWidth, windowHeight}, contentHeight, entry && entry->scrollControlled());
}

void Overlays::showSnackBar(const QString& text) {
  // Snack bars often carry a service's message.
  _snackText = ServiceText::forDisplay(text);
  // Clears what an earlier bar left behind, so its button cannot appear beside the new text.
  _snackAction.clear();
  _snackCallback = nullptr;
  // Goes up with every bar, so that showing the same text twice in a row still counts as a new
  // one.
  ++_snackSerial;
  emit snackChanged();
}

void Overlays::showSnackBarWithAction(const QString& text, const QString& actionLabel, std::function<void()> action) {
  _snackText = ServiceText::forDisplay(text);
  _snackAction = actionLabel;
  _snackCallback = std::move(action);
  ++_snackSerial;
  emit snackChanged();
}

void Overlays::triggerSnackAction() {
  // Taken out before anything runs, since the action may show another bar and set its own
  // callback, which must not be overwritten afterwards. A second press finds nothing to run.
  std::function<void()> action = std::move(_snackCallback);
  // A moved-from std::function has no defined content, so it is emptied explicitly.
  _snackCallback = nullptr;
  _snackAction.clear();
  emit snackActionTaken();
  if (action) action();
}

}  // namespace zelvo
