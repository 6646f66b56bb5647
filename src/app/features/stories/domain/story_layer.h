#pragma once

#include <QColor>
#include <QJsonObject>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <optional>

namespace zelvo {

enum class LayerType { Text, Emoji, Link, Mention, Poll };
enum class StoryFont { Classic, Neon, Mono, Serif };

QString layerTypeName(LayerType type);
std::optional<LayerType> layerTypeNamed(const QString& name);
QString storyFontName(StoryFont font);
std::optional<StoryFont> storyFontNamed(const QString& name);

// One layer drawn over a story: free text, a large emoji, a link button, a
// mention or a poll card. Every field exists on every layer; each type uses
// some of them. The editor changes fields in place.
struct StoryLayer {
  Q_GADGET
  Q_PROPERTY(int id MEMBER id)
  Q_PROPERTY(QString type READ typeName)
  Q_PROPERTY(double x MEMBER x)
  Q_PROPERTY(double y MEMBER y)
  Q_PROPERTY(QString text MEMBER text)
  Q_PROPERTY(QString color MEMBER color)
  Q_PROPERTY(double size MEMBER size)
  Q_PROPERTY(double rotate MEMBER rotate)
  Q_PROPERTY(QString font READ fontName)
  Q_PROPERTY(bool highlight MEMBER highlight)
  Q_PROPERTY(QString emoji MEMBER emoji)
  Q_PROPERTY(QString url MEMBER url)
  Q_PROPERTY(QString label MEMBER label)
  Q_PROPERTY(QString username MEMBER username)
  Q_PROPERTY(QString question MEMBER question)
  Q_PROPERTY(QStringList options MEMBER options)
  // What the renderer uses: bounded, whatever the service sent.
  Q_PROPERTY(double drawnX READ drawnX)
  Q_PROPERTY(double drawnY READ drawnY)
  Q_PROPERTY(double drawnSize READ drawnSize)
  Q_PROPERTY(bool opensLink READ opensLink)
 public:
  // The editor's optional arguments; an unset one takes the editor default.
  struct Args {
    std::optional<double> x, y;
    std::optional<QString> text, color;
    std::optional<double> size, rotate;
    std::optional<StoryFont> font;
    std::optional<bool> highlight;
    std::optional<QString> emoji, url, label, username, question;
    std::optional<QStringList> options;
  };

  StoryLayer() = default;
  StoryLayer(int id, LayerType type, const Args& args = {});

  int id = 0;
  LayerType type = LayerType::Text;
  double x = 50;
  double y = 50;
  QString text = QStringLiteral("Текст");
  QString color = QStringLiteral("white");
  double size = 28;
  double rotate = 0;
  StoryFont font = StoryFont::Classic;
  bool highlight = false;
  QString emoji;
  QString url;
  QString label = QStringLiteral("Открыть");
  QString username;
  QString question = QStringLiteral("Ваш вопрос?");
  QStringList options{QStringLiteral("Да"), QStringLiteral("Нет")};

  QString typeName() const { return layerTypeName(type); }
  QString fontName() const { return storyFontName(font); }

  // Bounds of what is drawn, for a canvas 360 px wide: a huge "size" or a far
  // position from the service cannot make a giant picture.
  static constexpr double kMinDrawnSize = 1;
  static constexpr double kMaxDrawnSize = 400;
  static constexpr double kMinDrawnPos = -100;
  static constexpr double kMaxDrawnPos = 200;
  double drawnX() const;
  double drawnY() const;
  double drawnSize() const;
  // Only a link layer takes a tap.
  bool opensLink() const { return type == LayerType::Link; }

  // A layer from one JSON object; none only for an unknown or missing
  // "type". Another field that cannot be read keeps its default.
  static std::optional<StoryLayer> fromJson(const QJsonObject& json, int id);
  // Exactly the keys of the layer's type.
  QJsonObject toJson() const;
  // Whether the layer is worth publishing.
  bool isMeaningful() const;

  // The palette, in the editor's order; white for any other name.
  static QColor colorOf(const QString& name);
  static const QStringList& colorNames();

  // Halves away from zero, as the service expects whole sizes and angles.
  static double roundedHalfAway(double v);
};

}  // namespace zelvo

Q_DECLARE_METATYPE(zelvo::StoryLayer)
