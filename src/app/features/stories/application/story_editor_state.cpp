/*
 * Holds what the user composes for a story, which is a list of layers, a background string and at
 * most one photo or video, and hands it to the stories repository. Edits of the selected layer
 * pass through editSelected and drags through drag; both write to the list model, which announces
 * the changed row, while this object signals the properties derived from it. The selected id is
 * kept here and in the model, and setSelected changes both together. Picking media and publishing
 * are coroutines that may outlive the editor, so after their waits they reach its members through
 * a QPointer. Publishing sends the layers that count as meaningful, refreshes an existing feed and
 * then asks the screen to close.
 */
#include "features/stories/application/story_editor_state.h"

#include "core/widgets/kit/input_bound.h"

#include <QFileInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QJSValue>
#include <cmath>
#include <QTextBoundaryFinder>
#include <QUrl>
#include <algorithm>

#include "core/network/api_exception.h"
#include "core/providers/app_container.h"
#include "core/providers/platform_providers.h"
#include "core/widgets/overlays/overlays.h"
#include "features/stories/data/stories_feed.h"
#include "features/stories/data/stories_repository.h"
#include "features/stories/domain/story_background.h"

namespace zelvo {

namespace {

// QColor::fromRgb ignores the alpha byte, so tables can hold plain 0xRRGGBB values: 0xF43F5E
// becomes #f43f5e.
QString colourName(QRgb rgb) { return StoryEditorState::hex(QColor::fromRgb(rgb)); }

}  // namespace

// ---- the layer list ----

int StoryLayerListModel::rowCount(const QModelIndex& parent) const {
  // The list is flat: a valid parent is one of its rows, and rows have no children.
  return parent.isValid() ? 0 : int(_layers.size());
}

QVariant StoryLayerListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= _layers.size()) return {};
  const StoryLayer& l = _layers[index.row()];
  switch (role) {
    // This copy of the layer includes x and y, but move does not announce this role. A delegate
    // has to take the place from the x and y roles to follow a drag.
    case LayerRole: return QVariant::fromValue(l);
    case LayerIdRole: return l.id;
    case LayerXRole: return l.x;
    case LayerYRole: return l.y;
    case LayerRotateRole: return l.rotate;
    case SelectedRole: return _selected && *_selected == l.id;
    default: return {};
  }
}

QHash<int, QByteArray> StoryLayerListModel::roleNames() const {
  // QML delegates bind to these names, so renaming one here breaks them without a compile error.
  return {{LayerRole, "look"},     {LayerIdRole, "layerId"},         {LayerXRole, "layerX"},
          {LayerYRole, "layerY"},   {LayerRotateRole, "layerRotate"}, {SelectedRole, "selected"}};
}

// Gives the first row with the id, or -1; callers test for -1 before they index.
int StoryLayerListModel::rowOf(int id) const {
  for (int i = 0; i < _layers.size(); ++i)
    if (_layers[i].id == id) return i;
  return -1;
}

void StoryLayerListModel::append(const StoryLayer& layer) {
  const int row = int(_layers.size());
  beginInsertRows({}, row, row);
  _layers.append(layer);
  endInsertRows();
}

void StoryLayerListModel::removeId(int id) {
  // Runs from the end so that a removal does not shift the rows still to be checked, and takes out
  // every row with the id. The model's own selection is left alone; StoryEditorState::remove
  // clears it afterwards.
  for (int row = int(_layers.size()) - 1; row >= 0; --row) {
    if (_layers[row].id != id) continue;
    beginRemoveRows({}, row, row);
    _layers.removeAt(row);
    endRemoveRows();
  }
}

void StoryLayerListModel::replace(int row, const StoryLayer& layer) {
  if (row < 0 || row >= _layers.size()) return;
  // Read before the row is overwritten, otherwise a turn could not be told from other edits and
  // views would miss the rotate role.
  const double oldRotate = _layers[row].rotate;
  _layers[row] = layer;
  QList<int> roles{LayerRole};
  if (oldRotate != layer.rotate) roles << LayerRotateRole;
  emit dataChanged(index(row), index(row), roles);
}

void StoryLayerListModel::move(int row, double x, double y) {
  if (row < 0 || row >= _layers.size()) return;
  StoryLayer& l = _layers[row];
  // Roles are gathered before the new values are stored. A layer held against one edge of the
  // canvas announces just the axis that moved, and a step that changes nothing emits nothing.
  QList<int> roles;
  if (l.x != x) roles << LayerXRole;
  if (l.y != y) roles << LayerYRole;
  l.x = x;
  l.y = y;
  if (!roles.isEmpty()) emit dataChanged(index(row), index(row), roles);
}

void StoryLayerListModel::setSelectedId(std::optional<int> id) {
  if (_selected == id) return;
  // The old row is -1 when its layer has already been removed, as happens in
  // StoryEditorState::remove, and then no change is announced for a row that is gone.
  const int oldRow = _selected ? rowOf(*_selected) : -1;
  _selected = id;
  const int newRow = id ? rowOf(*id) : -1;
  if (oldRow >= 0) emit dataChanged(index(oldRow), index(oldRow), {SelectedRole});
  if (newRow >= 0 && newRow != oldRow) emit dataChanged(index(newRow), index(newRow), {SelectedRole});
}

// ---- the editor ----

StoryEditorState::StoryEditorState(QObject* parent) : QObject(parent) {
  // The tool chips and background dots are computed from other state and have no setters of their
  // own, so their signals are chained to the sources. A new input to tools() or backgroundDots()
  // needs a connection here, or QML keeps showing the old list.
  connect(this, &StoryEditorState::mediaChanged, this, &StoryEditorState::toolsChanged);
  connect(this, &StoryEditorState::trayChanged, this, &StoryEditorState::toolsChanged);
  connect(this, &StoryEditorState::mediaChanged, this, &StoryEditorState::backgroundDotsChanged);
  connect(this, &StoryEditorState::backgroundChanged, this, &StoryEditorState::backgroundDotsChanged);
}

// The preview goes with the editor.
StoryEditorState::~StoryEditorState() = default;

// A container given through useContainer wins over the application's. The result can be null, and
// the callers check for that.
ProviderContainer* StoryEditorState::container() const { return _container ? _container : appContainer(); }

// Returns a copy, so changing it does not change the story; edits go through editSelected. A
// selected id without a layer in the list gives none.
std::optional<StoryLayer> StoryEditorState::selectedLayer() const {
  if (!_selectedId) return std::nullopt;
  for (const StoryLayer& l : _model.layers())
    if (l.id == *_selectedId) return l;
  return std::nullopt;
}

QVariant StoryEditorState::selectedValue() const {
  const std::optional<StoryLayer> l = selectedLayer();
  return l ? QVariant::fromValue(*l) : QVariant();
}

QString StoryEditorState::selectedType() const {
  const std::optional<StoryLayer> l = selectedLayer();
  return l ? l->typeName() : QString();
}

void StoryEditorState::setBackground(const QString& background) {
  if (_background == background) return;
  _background = background;
  emit backgroundChanged();
}

QString StoryEditorState::photoUrl() const {
  return _photoPath ? QUrl::fromLocalFile(*_photoPath).toString() : QString();
}

QObject* StoryEditorState::previewPlayer() const { return _preview.get(); }

QString StoryEditorState::publishLabel() const {
  return _publishing ? QStringLiteral("Публикация…") : QStringLiteral("Опубликовать");
}

// Builds the chips anew on each call. The clear chip appears only with media and shifts those
// after it, so a chip is identified by its key and not by its position.
QVariantList StoryEditorState::tools() const {
  auto chip = [](const char* key, const QString& label, bool active) {
    return QVariantMap{{QStringLiteral("key"), QString::fromLatin1(key)},
                       {QStringLiteral("label"), label},
                       {QStringLiteral("active"), active}};
  };
  QVariantList out;
  out << chip("photo", QStringLiteral("📷 Фото"), _photoPath.has_value());
  out << chip("video", QStringLiteral("🎬 Видео"), _videoPath.has_value());
  if (hasMedia()) out << chip("clear", QStringLiteral("✕ Убрать"), false);
  out << chip("text", QStringLiteral("Aa Текст"), false);
  out << chip("emoji", QStringLiteral("😊 Эмодзи"), _trayOpen);
  out << chip("link", QStringLiteral("🔗 Ссылка"), false);
  out << chip("mention", QStringLiteral("@ Упоминание"), false);
  out << chip("poll", QStringLiteral("📊 Опрос"), false);
  return out;
}

// Fills lines greedily from the left. With widths 40, 50, 30, 100 available and spacing 8, the
// first two need 40 + 8 + 50 = 98 and share a line; the third would need 136 and starts the next.
// An item wider than the space gets a line to itself, and no widths give no lines.
QList<QList<int>> StoryEditorState::wrapLines(const QList<qreal>& widths, qreal available, qreal spacing) {
  QList<QList<int>> lines;
  qreal used = 0;
  for (int i = 0; i < widths.size(); ++i) {
    const qreal need = lines.isEmpty() || lines.last().isEmpty() ? widths[i] : used + spacing + widths[i];
    if (lines.isEmpty() || (need > available && !lines.last().isEmpty())) {
      lines.append(QList<int>{i});
      used = widths[i];
      continue;
    }
    lines.last().append(i);
    used = need;
  }
  return lines;
}

QVariantList StoryEditorState::toolLines(qreal available) const {
  // Measured as the chip draws its label: 13 px, medium, 14 px each side.
  QFont font = QGuiApplication::font();
  font.setPixelSize(13);
  font.setWeight(QFont::Medium);
  const QFontMetricsF metrics(font);
  // QML does not see which properties are read in here, so a caller has to ask again when the
  // tools or the available width change.
  const QVariantList chips = tools();
  QList<qreal> widths;
  // Rounded up so that a fraction of a pixel cannot make a chip wider than its reckoned place: a
  // label of 61.2 counts as 62 + 30 = 92.
  for (const QVariant& c : chips) widths << std::ceil(metrics.horizontalAdvance(c.toMap().value("label").toString())) + 30;
  QVariantList out;
  for (const QList<int>& line : wrapLines(widths, available, 8)) {
    QVariantList row;
    for (int i : line) row << chips[i];
    // Wrapped in a QVariant so that the line is added as one element; appending the bare list
    // would join its chips to the outer list.
    out << QVariant(row);
  }
  return out;
}

void StoryEditorState::runTool(const QString& key) {
  // An unknown key does nothing. The two pickers return at once and finish later, when the file
  // dialog has answered.
  if (key == QLatin1String("photo")) pickPhoto();
  else if (key == QLatin1String("video")) pickVideo();
  else if (key == QLatin1String("clear")) clearMedia();
  else if (key == QLatin1String("text")) addText();
  else if (key == QLatin1String("emoji")) toggleTray();
  else if (key == QLatin1String("link")) addLink();
  else if (key == QLatin1String("mention")) addMention();
  else if (key == QLatin1String("poll")) addPoll();
}

QStringList StoryEditorState::emojis() {
  // U+FE0F asks for the colour form of characters that also have a plain text form, such as the
  // heart and the sun.
  return {QString::fromUtf8("\u2764\uFE0F"), QStringLiteral("😂"), QStringLiteral("🔥"), QStringLiteral("😮"),
          QStringLiteral("👍"), QStringLiteral("🎉"), QStringLiteral("✨"), QStringLiteral("🌟"),
          QStringLiteral("💯"), QStringLiteral("😍"), QStringLiteral("🥳"), QString::fromUtf8("\u2600\uFE0F"),
          QStringLiteral("🌙"), QStringLiteral("🌈"), QStringLiteral("🍕"), QString::fromUtf8("\u2615"),
          QStringLiteral("🎵"), QStringLiteral("📸"), QStringLiteral("💪"), QStringLiteral("👏")};
}

// Each entry pairs the name, which is what setColor stores in a layer, with the colour to paint
// for it.
QVariantList StoryEditorState::palette() {
  QVariantList out;
  for (const QString& name : StoryLayer::colorNames())
    out << QVariantMap{{QStringLiteral("name"), name}, {QStringLiteral("color"), StoryLayer::colorOf(name)}};
  return out;
}

QStringList StoryEditorState::swatches() {
  static const QRgb kSwatches[] = {0x141414, 0x334155, 0x64748B, 0xF43F5E, 0xEF4444, 0xF59E0B, 0xFACC15, 0x84CC16,
                                   0x10B981, 0x14B8A6, 0x0EA5E9, 0x3390EC, 0x6366F1, 0x8B5CF6, 0xD946EF, 0xF6679B};
  QStringList out;
  for (QRgb c : kSwatches) out << colourName(c);
  return out;
}

QVariantList StoryEditorState::backgroundDots() const {
  QVariantList out;
  if (hasMedia()) return out;
  for (const StoryBackgroundPreset& p : storyBackgroundPresets()) {
    const QString name = QString::fromLatin1(p.name);
    out << QVariantMap{{QStringLiteral("key"), name},
                       {QStringLiteral("colors"), QStringList{colourName(p.first), colourName(p.second)}},
                       {QStringLiteral("selected"), _background == name}};
  }
  // The background string has three forms: a preset's name, #rrggbb from setSolidColor, or grad:
  // followed by two colours from setGradient. The prefix alone tells which dot is selected, and
  // the colours on this dot and the next are fixed samples, not the user's choice.
  out << QVariantMap{{QStringLiteral("key"), QStringLiteral("solid")},
                     {QStringLiteral("colors"), QStringList{"#f43f5e", "#f59e0b", "#10b981", "#0ea5e9", "#6366f1",
                                                            "#d946ef"}},
                     {QStringLiteral("selected"), _background.startsWith(QLatin1Char('#'))}};
  out << QVariantMap{{QStringLiteral("key"), QStringLiteral("gradient")},
                     {QStringLiteral("colors"), QStringList{"#f43f5e", "#6366f1"}},
                     {QStringLiteral("selected"), _background.startsWith(QLatin1String("grad:"))}};
  return out;
}

QString StoryEditorState::fontLabelOf(StoryFont font) {
  // There is no default case, so a compiler with enum warnings on can point out a font added
  // without a label.
  switch (font) {
    case StoryFont::Classic: return QStringLiteral("обычный");
    case StoryFont::Neon: return QStringLiteral("неон");
    case StoryFont::Mono: return QStringLiteral("печатная");
    case StoryFont::Serif: return QStringLiteral("засечки");
  }
  return {};
}

QString StoryEditorState::fontLabel() const {
  const std::optional<StoryLayer> l = selectedLayer();
  return QStringLiteral("Шрифт: ") + fontLabelOf(l ? l->font : StoryFont::Classic);
}

// Together with canRemoveOption this keeps a poll between two and four options. addOption and
// removeOption ask again themselves, so the limits do not depend on the panel hiding its buttons.
bool StoryEditorState::canAddOption() const {
  const std::optional<StoryLayer> l = selectedLayer();
  return l && l->type == LayerType::Poll && l->options.size() < 4;
}

bool StoryEditorState::canRemoveOption() const {
  const std::optional<StoryLayer> l = selectedLayer();
  return l && l->type == LayerType::Poll && l->options.size() > 2;
}

// ---- layers ----

void StoryEditorState::add(StoryLayer layer) {
  // The layer must be in the model before it is selected, because setSelected emits
  // selectedLayerChanged and its readers look the layer up there.
  _model.append(layer);
  emit layersChanged();
  setSelected(layer.id);
  setTray(false);
}

void StoryEditorState::addText() {
  // Positions are percentages of the canvas, as drag shows. The counter only grows, so a removed
  // layer's id is not given out again, and it has already advanced when layersChanged makes QML
  // read nextId.
  add(StoryLayer(_nextId++, LayerType::Text,
                 {.x = 50, .y = 32, .text = QStringLiteral("Текст"), .color = QStringLiteral("white"), .size = 28,
                  .font = StoryFont::Classic}));
}

void StoryEditorState::addEmoji(const QString& emoji) {
  add(StoryLayer(_nextId++, LayerType::Emoji, {.x = 50, .y = 50, .size = 56, .emoji = emoji}));
}

void StoryEditorState::addLink() {
  add(StoryLayer(_nextId++, LayerType::Link, {.x = 50, .y = 70, .url = QString(), .label = QStringLiteral("Открыть")}));
}

void StoryEditorState::addMention() {
  add(StoryLayer(_nextId++, LayerType::Mention, {.x = 50, .y = 55, .username = QString()}));
}

void StoryEditorState::addPoll() {
  add(StoryLayer(_nextId++, LayerType::Poll,
                 {.x = 50, .y = 50, .question = QStringLiteral("Ваш вопрос?"),
                  .options = QStringList{QStringLiteral("Да"), QStringLiteral("Нет")}}));
}

void StoryEditorState::remove(int id) {
  // An id that is neither in the list nor selected changes nothing and emits nothing.
  if (_model.rowOf(id) < 0 && _selectedId != id) return;
  const bool wasSelected = _selectedId == id;
  _model.removeId(id);
  emit layersChanged();
  // Comes after the removal. While layersChanged is handled, selectedId still names the removed
  // layer and selectedLayer already gives none.
  if (wasSelected) setSelected(std::nullopt);
}

void StoryEditorState::select(int id) { setSelected(id); }

void StoryEditorState::tapCanvas() {
  setSelected(std::nullopt);
  setTray(false);
}

void StoryEditorState::toggleTray() { setTray(!_trayOpen); }

// The one place that changes the selection, so this object and the model cannot disagree. Both
// signals are needed: one is for the id and type, the other for values that also follow edits. The
// id is not checked against the list.
void StoryEditorState::setSelected(std::optional<int> id) {
  if (_selectedId == id) return;
  _selectedId = id;
  _model.setSelectedId(id);
  emit selectionChanged();
  emit selectedLayerChanged();
}

void StoryEditorState::setTray(bool open) {
  if (_trayOpen == open) return;
  _trayOpen = open;
  emit trayChanged();
}

void StoryEditorState::drag(int id, qreal dx, qreal dy, qreal canvasWidth, qreal canvasHeight) {
  const int row = _model.rowOf(id);
  // The sizes are divisors below, so a canvas without a laid-out size is turned away along with an
  // unknown id.
  if (row < 0 || canvasWidth <= 0 || canvasHeight <= 0) return;
  const StoryLayer& l = _model.layers()[row];
  // Pixels become percentage points: 36 px on a canvas 360 wide is 10, so x goes from 50 to 60.
  // Each step starts from the clamped place, so a pull beyond the edge is not stored up and the
  // layer moves as soon as the drag turns back.
  const double x = std::clamp(l.x + dx / canvasWidth * 100, kMinX, kMaxX);
  const double y = std::clamp(l.y + dy / canvasHeight * 100, kMinY, kMaxY);
  _model.move(row, x, y);
}

// The shared path of the field setters: copy the selected layer, let the callable change the copy,
// then put it back. Working on a copy lets replace compare the old rotation with the new. Without
// a selection nothing happens; with one the signals go out even when the callable changed nothing.
template <class F>
void StoryEditorState::editSelected(F change) {
  if (!_selectedId) return;
  const int row = _model.rowOf(*_selectedId);
  if (row < 0) return;
  StoryLayer layer = _model.layers()[row];
  change(layer);
  _model.replace(row, layer);
  emit selectedLayerChanged();
}

void StoryEditorState::setText(const QString& text) {
  editSelected([&](StoryLayer& l) { l.text = limitText(text, 200); });
}
void StoryEditorState::setUrl(const QString& url) {
  editSelected([&](StoryLayer& l) { l.url = url; });
}
void StoryEditorState::setLabel(const QString& label) {
  editSelected([&](StoryLayer& l) { l.label = limitText(label, 40); });
}
void StoryEditorState::setUsername(const QString& username) {
  editSelected([&](StoryLayer& l) { l.username = limitText(username, 32); });
}
void StoryEditorState::setQuestion(const QString& question) {
  editSelected([&](StoryLayer& l) { l.question = limitText(question, 100); });
}
void StoryEditorState::setOption(int index, const QString& text) {
  editSelected([&](StoryLayer& l) {
    // An index outside the list leaves the options as they are.
    if (index >= 0 && index < l.options.size()) l.options[index] = limitText(text, 40);
  });
}
void StoryEditorState::addOption() {
  if (!canAddOption()) return;
  editSelected([](StoryLayer& l) { l.options.append(QString()); });
}
void StoryEditorState::removeOption(int index) {
  if (!canRemoveOption()) return;
  editSelected([&](StoryLayer& l) {
    if (index >= 0 && index < l.options.size()) l.options.removeAt(index);
  });
}
void StoryEditorState::setColor(const QString& name) {
  editSelected([&](StoryLayer& l) { l.color = name; });
}
void StoryEditorState::setSize(double size) {
  editSelected([&](StoryLayer& l) { l.size = size; });
}
void StoryEditorState::setRotate(double degrees) {
  editSelected([&](StoryLayer& l) { l.rotate = degrees; });
}
void StoryEditorState::cycleFont() {
  editSelected([](StoryLayer& l) {
    // Goes round in the order classic, neon, mono, serif and back to classic.
    switch (l.font) {
      case StoryFont::Classic: l.font = StoryFont::Neon; break;
      case StoryFont::Neon: l.font = StoryFont::Mono; break;
      case StoryFont::Mono: l.font = StoryFont::Serif; break;
      case StoryFont::Serif: l.font = StoryFont::Classic; break;
    }
  });
}
void StoryEditorState::toggleHighlight() {
  editSelected([](StoryLayer& l) { l.highlight = !l.highlight; });
}

// ---- backgrounds ----

QString StoryEditorState::hex(const QColor& color) {
  // Converted first because a picker may deliver HSV or another model. Alpha is dropped and each
  // part is padded to two digits: red 20, green 51, blue 5 give #143305.
  const QColor c = color.toRgb();
  return QStringLiteral("#%1%2%3")
      .arg(c.red(), 2, 16, QLatin1Char('0'))
      .arg(c.green(), 2, 16, QLatin1Char('0'))
      .arg(c.blue(), 2, 16, QLatin1Char('0'))
      .toLower();
}

void StoryEditorState::setSolidColor(const QColor& color) { setBackground(hex(color)); }

void StoryEditorState::setGradient(const QColor& first, const QColor& second) {
  // For example grad:#f43f5e:#6366f1. backgroundDots recognises the prefix.
  setBackground(QStringLiteral("grad:") + hex(first) + QLatin1Char(':') + hex(second));
}

void StoryEditorState::chooseSolidColor(OverlayEntry* sheet) {
  if (!sheet) return;
  // With this as the context object, the connection ends with the editor, and a sheet that
  // finishes later does not reach it. A cancelled sheet leaves the background as it was.
  connect(sheet, &OverlayEntry::finished, this, [this](const QVariant& value, bool chosen) {
    if (chosen && value.canConvert<QColor>() && value.value<QColor>().isValid()) setSolidColor(value.value<QColor>());
  });
}

void StoryEditorState::chooseGradient(OverlayEntry* firstSheet, const QJSValue& openSecond) {
  if (!firstSheet) return;
  // Copied into the handler, because the sheet finishes after this call has returned.
  QJSValue open = openSecond;
  connect(firstSheet, &OverlayEntry::finished, this, [this, open](const QVariant& value, bool chosen) mutable {
    const QColor first = value.value<QColor>();
    if (!chosen || !first.isValid() || !open.isCallable()) return;
    // The second sheet opens only while the editor is shown: this is gone otherwise.
    const QJSValue second = open.call();
    // The function has to return the second sheet's entry. The first colour waits in the inner
    // handler and the background changes once both are known, so cancelling either sheet keeps the
    // old one.
    auto* entry = qobject_cast<OverlayEntry*>(second.toQObject());
    if (!entry) return;
    connect(entry, &OverlayEntry::finished, this, [this, first](const QVariant& v, bool ok) {
      const QColor c = v.value<QColor>();
      if (ok && c.isValid()) setGradient(first, c);
    });
  });
}

// ---- media ----

QStringList StoryEditorState::photoExtensions() {
  return {QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"), QStringLiteral("webp"),
          QStringLiteral("gif")};
}

QStringList StoryEditorState::videoExtensions() {
  return {QStringLiteral("mp4"), QStringLiteral("webm"), QStringLiteral("mov")};
}

std::optional<QString> StoryEditorState::fileRefusal(const QString& path, bool video) {
  const qint64 max = video ? kMaxVideoBytes : kMaxPhotoBytes;
  // The limit itself is still accepted. The message derives its number from the same constant, 32
  // for photos and 60 for videos, so the two cannot drift apart.
  if (QFileInfo(path).size() <= max) return std::nullopt;
  const QString what = video ? QStringLiteral("Видео") : QStringLiteral("Фото");
  return what + QStringLiteral(" слишком большое: больше %1 МБ. Выберите файл поменьше").arg(max / (1024 * 1024));
}

QCoro::Task<std::optional<QString>> StoryEditorState::pickFile(bool video) {
  ProviderContainer* c = container();
  // The shared pointer lives in the coroutine's frame and keeps the dialog service alive during
  // the wait.
  std::shared_ptr<platform::FileDialogs> dialogs = c ? c->readShared(fileDialogsProvider) : nullptr;
  if (!dialogs) co_return std::nullopt;
  // Named, not temporaries: the compiler mishandles temporaries inside a co_await.
  const QString title = video ? QStringLiteral("Выберите видео") : QStringLiteral("Выберите фото");
  const QStringList extensions = video ? videoExtensions() : photoExtensions();
  std::optional<QString> path;
  try {
    path = co_await dialogs->pickFile(title, extensions);
  } catch (...) {
    // A failed dialog is reported like a cancelled one, as no path. No member is used after the
    // wait, so the editor may be gone by then.
    path.reset();
  }
  co_return path;
}

void StoryEditorState::releasePreview() { _preview.reset(); }

// A QCoro task starts at once and runs on after the returned object is dropped, so QML can call
// this without waiting.
void StoryEditorState::pickPhoto() { pickPhotoTask(); }
void StoryEditorState::pickVideo() { pickVideoTask(); }

QCoro::Task<void> StoryEditorState::pickPhotoTask() {
  // Taken before the wait, since the editor can be closed while the dialog is open. From there on
  // members are reached through self.
  QPointer<StoryEditorState> self(this);
  const std::optional<QString> path = co_await pickFile(false);
  if (!self || !path || path->isEmpty()) co_return;
  if (const std::optional<QString> refusal = fileRefusal(*path, false)) {
    self->showError(*refusal);
    co_return;
  }
  // All three fields change before the one signal, so no reader sees a photo and a video together
  // or a preview of the replaced video.
  self->releasePreview();
  self->_photoPath = *path;
  self->_videoPath.reset();
  emit self->mediaChanged();
}

QCoro::Task<void> StoryEditorState::pickVideoTask() {
  QPointer<StoryEditorState> self(this);
  const std::optional<QString> path = co_await pickFile(true);
  if (!self || !path || path->isEmpty()) co_return;
  if (const std::optional<QString> refusal = fileRefusal(*path, true)) {
    self->showError(*refusal);
    co_return;
  }
  // The old preview is dropped and announced before the new one loads, so QML lets go of it first.
  // The paths stay as they were until the new player is ready.
  self->releasePreview();
  emit self->mediaChanged();
  ProviderContainer* c = self->container();
  std::shared_ptr<platform::VideoPlayer> service = c ? c->readShared(videoPlayerProvider) : nullptr;
  std::unique_ptr<platform::VideoPlayback> player;
  if (service) {
    try {
      player = service->createPlayback(*path, {});
    } catch (...) {
      // No preview: the video is still published.
    }
  }
  if (player) {
    // Steps in order, stopping at the first that fails; failures are ignored.
    try {
      co_await player->initialize();
      player->setLooping(true);
      // The preview plays without sound.
      player->setVolume(0);
      co_await player->play();
    } catch (...) {
    }
  }
  // Closed meanwhile: the new player goes with this coroutine.
  if (!self) co_return;
  // Reached also when there is no player or it failed to start; the video is then chosen without a
  // working preview. The path is set and the photo cleared together, before the signal.
  self->_preview = std::move(player);
  self->_videoPath = *path;
  self->_photoPath.reset();
  emit self->mediaChanged();
}

void StoryEditorState::clearMedia() {
  releasePreview();
  // A preview exists only alongside a video path, so returning here leaves no change unannounced.
  if (!_photoPath && !_videoPath) return;
  _photoPath.reset();
  _videoPath.reset();
  emit mediaChanged();
}

// ---- publishing ----

void StoryEditorState::showError(const QString& text) {
  // Without an overlay host the message is dropped.
  if (Overlays* overlays = Overlays::instance()) overlays->showSnackBar(text);
}

void StoryEditorState::publish() { publishTask(); }

QCoro::Task<void> StoryEditorState::publishTask() {
  // There is no wait between this test and setting the flag, so a second tap cannot start another
  // upload.
  if (_publishing) co_return;
  QList<StoryLayer> elements;
  // Layers that do not count as meaningful are left out and the rest keep their drawing order. The
  // list is a copy, so edits made during the upload do not alter it.
  for (const StoryLayer& l : _model.layers())
    if (l.isMeaningful()) elements << l;
  if (!_photoPath && !_videoPath && elements.isEmpty()) {
    showError(QStringLiteral("Добавьте фото, видео или хотя бы один элемент"));
    co_return;
  }
  // The file may have grown since it was picked.
  const std::optional<QString> refusal = _photoPath   ? fileRefusal(*_photoPath, false)
                                         : _videoPath ? fileRefusal(*_videoPath, true)
                                                      : std::nullopt;
  if (refusal) {
    showError(*refusal);
    co_return;
  }
  ProviderContainer* c = container();
  std::shared_ptr<StoriesRepository> repo = c ? c->readShared(storiesRepositoryProvider) : nullptr;
  if (!repo) co_return;
  // The container may go away during the upload, so it is asked for again through this reference
  // afterwards instead of trusting the pointer.
  const ProviderContainer::Ref ref = c->ref();
  QPointer<StoryEditorState> self(this);
  // Every exit above leaves the flag down. From here exceptions from the upload are caught, so the
  // flag is lowered again whenever the editor still exists.
  _publishing = true;
  emit publishingChanged();
  std::optional<QString> failure;
  try {
    co_await repo->publish(_background, elements, _photoPath, _videoPath);
  } catch (...) {
    failure = ApiException::messageOf(std::current_exception(), QStringLiteral("Не удалось опубликовать"));
  }
  // The feed follows the new story even when the editor was closed meanwhile,
  // while its container lives.
  c = ref.get();
  // The exists test leaves a feed that has not been created alone.
  if (!failure && c && c->exists(storiesProvider)) c->read(storiesProvider).invalidate();
  if (!self) co_return;
  if (failure) self->showError(*failure);
  // Lowered before closeRequested, whose handler may destroy the editor; nothing touches self
  // after that signal. After a failure the editor stays open with its content, and the user can
  // try again.
  self->_publishing = false;
  emit self->publishingChanged();
  if (!failure) emit self->closeRequested();
}

// ---- text limits ----

QString StoryEditorState::limitText(const QString& text, int max) { return InputBound::leftCharacters(text, max); }

}  // namespace zelvo
