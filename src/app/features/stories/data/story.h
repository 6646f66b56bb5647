#pragma once

#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <optional>

#include "core/models/user.h"

namespace zelvo {

// One published story of the feed. The layers stay JSON maps: the layer
// model reads them.
struct Story {
  Q_GADGET
  Q_PROPERTY(qint64 id MEMBER id CONSTANT)
  Q_PROPERTY(QString kind MEMBER kind CONSTANT)
  Q_PROPERTY(bool liked MEMBER liked CONSTANT)
  Q_PROPERTY(qint64 viewsCount MEMBER viewsCount CONSTANT)
  Q_PROPERTY(QString text READ textValue CONSTANT)
  Q_PROPERTY(QVariant background READ backgroundValue CONSTANT)
  Q_PROPERTY(QString mediaUrl READ mediaUrlValue CONSTANT)
  Q_PROPERTY(QVariantList elements READ elementsValue CONSTANT)
 public:
  qint64 id = 0;
  QString kind = QStringLiteral("photo");
  std::optional<QString> text;
  std::optional<QString> background;
  std::optional<QString> mediaUrl;
  bool liked = false;
  qint64 viewsCount = 0;
  QList<QJsonObject> elements;

  QString textValue() const { return text.value_or(QString()); }
  QVariant backgroundValue() const { return background ? QVariant(*background) : QVariant(); }
  QString mediaUrlValue() const { return mediaUrl.value_or(QString()); }
  QVariantList elementsValue() const;

  // None only when "id" is not an integer; other keys take their defaults.
  // Entries of "elements" that are not objects are dropped.
  static std::optional<Story> fromJson(const QJsonObject& json);
};

// One author's stories.
struct StoryGroup {
  Q_GADGET
  Q_PROPERTY(zelvo::User user MEMBER user CONSTANT)
  Q_PROPERTY(bool hasUnseen MEMBER hasUnseen CONSTANT)
  Q_PROPERTY(int storyCount READ storyCount CONSTANT)
  Q_PROPERTY(QVariantList stories READ storiesValue CONSTANT)
 public:
  User user;
  bool hasUnseen = false;
  QList<Story> stories;

  int storyCount() const { return int(stories.size()); }
  QVariantList storiesValue() const;

  // None without a readable "user"; stories that do not read are left out.
  static std::optional<StoryGroup> fromJson(const QJsonObject& json);
  // The groups under a feed reply's "data" that read; none when it is not a
  // list.
  static std::optional<QList<StoryGroup>> listFromReply(const QJsonObject& reply);
};

}  // namespace zelvo

Q_DECLARE_METATYPE(zelvo::Story)
Q_DECLARE_METATYPE(zelvo::StoryGroup)
