#pragma once

#include <QAbstractListModel>
#include <QColor>
#include <QJSValue>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "features/stories/domain/story_layer.h"

namespace zelvo {

class ProviderContainer;
class OverlayEntry;

namespace platform {
class VideoPlayback;
}

// The editor's layers in drawing order. Changes go row by row and name the
// roles they touch: a move moves one layer, an edit redraws one picture.
class StoryLayerListModel : public QAbstractListModel {
  Q_OBJECT
 public:
  enum Role { LayerRole = Qt::UserRole + 1, LayerIdRole, LayerXRole, LayerYRole, LayerRotateRole, SelectedRole };
  using QAbstractListModel::QAbstractListModel;

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  const QList<StoryLayer>& layers() const { return _layers; }
  int rowOf(int id) const;
  void append(const StoryLayer& layer);
  void removeId(int id);
  // The layer's look and turn changed (not its place).
  void replace(int row, const StoryLayer& layer);
  void move(int row, double x, double y);
  void setSelectedId(std::optional<int> id);

 private:
  QList<StoryLayer> _layers;
  std::optional<int> _selected;
};

// The story editor's state, owned by its screen and gone with it. Every
// change goes through here; the canvas, the panel and the tools follow.
class StoryEditorState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QAbstractListModel* layers READ layers CONSTANT)
  Q_PROPERTY(int layerCount READ layerCount NOTIFY layersChanged)
  Q_PROPERTY(int nextId READ nextId NOTIFY layersChanged)
  // -1 for none.
  Q_PROPERTY(int selectedId READ selectedIdValue NOTIFY selectionChanged)
  // The selected layer (a StoryLayer), or null; follows every edit.
  Q_PROPERTY(QVariant selected READ selectedValue NOTIFY selectedLayerChanged)
  Q_PROPERTY(QString selectedType READ selectedType NOTIFY selectionChanged)
  Q_PROPERTY(QString background READ background WRITE setBackground NOTIFY backgroundChanged)
  Q_PROPERTY(QString photoPath READ photoPath NOTIFY mediaChanged)
  Q_PROPERTY(QString photoUrl READ photoUrl NOTIFY mediaChanged)
  Q_PROPERTY(QString videoPath READ videoPath NOTIFY mediaChanged)
  Q_PROPERTY(bool hasMedia READ hasMedia NOTIFY mediaChanged)
  Q_PROPERTY(QObject* previewPlayer READ previewPlayer NOTIFY mediaChanged)
  Q_PROPERTY(bool trayOpen READ trayOpen NOTIFY trayChanged)
  Q_PROPERTY(bool publishing READ publishing NOTIFY publishingChanged)
  Q_PROPERTY(QString publishLabel READ publishLabel NOTIFY publishingChanged)
  // {key, label, active} per chip, in order.
  Q_PROPERTY(QVariantList tools READ tools NOTIFY toolsChanged)
  Q_PROPERTY(QStringList emojis READ emojis CONSTANT)
  // {name, color} in the palette's order.
  Q_PROPERTY(QVariantList palette READ palette CONSTANT)
  Q_PROPERTY(QStringList swatches READ swatches CONSTANT)
  // {key, colors: [..], selected} per background dot; empty with media.
  Q_PROPERTY(QVariantList backgroundDots READ backgroundDots NOTIFY backgroundDotsChanged)
  Q_PROPERTY(QString fontLabel READ fontLabel NOTIFY selectedLayerChanged)
  Q_PROPERTY(bool canAddOption READ canAddOption NOTIFY selectedLayerChanged)
  Q_PROPERTY(bool canRemoveOption READ canRemoveOption NOTIFY selectedLayerChanged)
 public:
  static constexpr double kMinX = 5, kMaxX = 95, kMinY = 10, kMaxY = 88;

  explicit StoryEditorState(QObject* parent = nullptr);
  ~StoryEditorState() override;

  QAbstractListModel* layers() { return &_model; }
  const QList<StoryLayer>& layerList() const { return _model.layers(); }
  int layerCount() const { return int(_model.layers().size()); }
  int nextId() const { return _nextId; }
  std::optional<int> selectedId() const { return _selectedId; }
  int selectedIdValue() const { return _selectedId.value_or(-1); }
  // The first layer with the selected id, or none.
  std::optional<StoryLayer> selectedLayer() const;
  QVariant selectedValue() const;
  QString selectedType() const;
  QString background() const { return _background; }
  void setBackground(const QString& background);
  QString photoPath() const { return _photoPath.value_or(QString()); }
  QString photoUrl() const;
  QString videoPath() const { return _videoPath.value_or(QString()); }
  bool hasMedia() const { return _photoPath || _videoPath; }
  QObject* previewPlayer() const;
  bool trayOpen() const { return _trayOpen; }
  bool publishing() const { return _publishing; }
  QString publishLabel() const;
  QVariantList tools() const;
  static QStringList emojis();
  static QVariantList palette();
  static QStringList swatches();
  QVariantList backgroundDots() const;
  QString fontLabel() const;
  bool canAddOption() const;
  bool canRemoveOption() const;

  // Adding and removing layers.
  Q_INVOKABLE void addText();
  Q_INVOKABLE void addEmoji(const QString& emoji);
  Q_INVOKABLE void addLink();
  Q_INVOKABLE void addMention();
  Q_INVOKABLE void addPoll();
  Q_INVOKABLE void remove(int id);
  Q_INVOKABLE void select(int id);
  // A tap on the canvas that no layer took.
  Q_INVOKABLE void tapCanvas();
  Q_INVOKABLE void toggleTray();
  // A drag step of (dx, dy) canvas pixels on a canvas of that size.
  Q_INVOKABLE void drag(int id, qreal dx, qreal dy, qreal canvasWidth, qreal canvasHeight);
  Q_INVOKABLE void runTool(const QString& key);
  // The chips in lines that fit available pixels, each line a list of chips.
  Q_INVOKABLE QVariantList toolLines(qreal available) const;
  // Lines of items of the given widths: indices per line, as many on each
  // as fit (at least one).
  static QList<QList<int>> wrapLines(const QList<qreal>& widths, qreal available, qreal spacing);

  // The selected layer's fields.
  Q_INVOKABLE void setText(const QString& text);
  Q_INVOKABLE void setUrl(const QString& url);
  Q_INVOKABLE void setLabel(const QString& label);
  Q_INVOKABLE void setUsername(const QString& username);
  Q_INVOKABLE void setQuestion(const QString& question);
  Q_INVOKABLE void setOption(int index, const QString& text);
  Q_INVOKABLE void addOption();
  Q_INVOKABLE void removeOption(int index);
  Q_INVOKABLE void setColor(const QString& name);
  Q_INVOKABLE void setSize(double size);
  Q_INVOKABLE void setRotate(double degrees);
  Q_INVOKABLE void cycleFont();
  Q_INVOKABLE void toggleHighlight();

  // Backgrounds.
  Q_INVOKABLE void setSolidColor(const QColor& color);
  Q_INVOKABLE void setGradient(const QColor& first, const QColor& second);
  Q_INVOKABLE static QString hex(const QColor& color);
  Q_INVOKABLE void chooseSolidColor(zelvo::OverlayEntry* sheet);
  // The first colour's sheet; when it gives one, second(first) opens the next.
  Q_INVOKABLE void chooseGradient(zelvo::OverlayEntry* firstSheet, const QJSValue& openSecond);

  // Media.
  Q_INVOKABLE void pickPhoto();
  Q_INVOKABLE void pickVideo();
  Q_INVOKABLE void clearMedia();
  QCoro::Task<void> pickPhotoTask();
  QCoro::Task<void> pickVideoTask();

  Q_INVOKABLE void publish();
  QCoro::Task<void> publishTask();

  // At most max user-perceived characters of text (an emoji counts as one).
  Q_INVOKABLE static QString limitText(const QString& text, int max);
  static QStringList photoExtensions();
  // The largest file a story takes: the service refuses a larger request
  // before it has read it, which the client could only call a failure.
  static constexpr qint64 kMaxPhotoBytes = 32LL * 1024 * 1024;
  static constexpr qint64 kMaxVideoBytes = 60LL * 1024 * 1024;
  // Why the file cannot go into a story (too large); nothing when it can.
  static std::optional<QString> fileRefusal(const QString& path, bool video);
  static QStringList videoExtensions();
  static QString fontLabelOf(StoryFont font);

  void useContainer(ProviderContainer* container) { _container = container; }

 signals:
  void layersChanged();
  void selectionChanged();
  void selectedLayerChanged();
  void backgroundChanged();
  void mediaChanged();
  void trayChanged();
  void publishingChanged();
  void toolsChanged();
  void backgroundDotsChanged();
  // A successful publication: the screen closes its own route.
  void closeRequested();

 private:
  ProviderContainer* container() const;
  void add(StoryLayer layer);
  void setSelected(std::optional<int> id);
  void setTray(bool open);
  template <class F>
  void editSelected(F change);
  void showError(const QString& text);
  QCoro::Task<std::optional<QString>> pickFile(bool video);
  void releasePreview();

  ProviderContainer* _container = nullptr;
  StoryLayerListModel _model;
  int _nextId = 1;
  std::optional<int> _selectedId;
  QString _background = QStringLiteral("sunset");
  std::optional<QString> _photoPath;
  std::optional<QString> _videoPath;
  std::unique_ptr<platform::VideoPlayback> _preview;
  bool _trayOpen = false;
  bool _publishing = false;
};

}  // namespace zelvo
