#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QMetaType>
#include <QString>
#include <optional>

namespace zelvo {

// One topic of a forum group.
struct Topic {
  Q_GADGET
  Q_PROPERTY(qint64 id MEMBER id CONSTANT)
  Q_PROPERTY(QString name MEMBER name CONSTANT)
  Q_PROPERTY(qint64 color MEMBER color CONSTANT)
  Q_PROPERTY(bool isGeneral MEMBER isGeneral CONSTANT)
  Q_PROPERTY(bool isClosed MEMBER isClosed CONSTANT)
  Q_PROPERTY(qint64 unreadCount MEMBER unreadCount CONSTANT)
 public:
  static constexpr int kPaletteSize = 8;

  qint64 id = 0;
  QString name;
  std::optional<QString> emoji;
  qint64 color = 0;  // index into the topic palette, as sent
  bool isGeneral = false;
  bool isClosed = false;
  qint64 unreadCount = 0;
  std::optional<QDateTime> lastPostedAt;
  std::optional<QString> lastAuthor;
  std::optional<QString> lastPreview;

  static std::optional<Topic> fromJson(const QJsonObject& json);

  // The palette entry of the colour index: any index, negative or too large,
  // lands on a valid entry.
  int paletteIndex(int paletteSize = kPaletteSize) const;
};

}  // namespace zelvo

Q_DECLARE_METATYPE(zelvo::Topic)
