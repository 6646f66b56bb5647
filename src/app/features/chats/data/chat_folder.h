#pragma once

#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariantList>
#include <optional>

namespace zelvo {

// One chat folder of the user.
struct ChatFolder {
  Q_GADGET
  Q_PROPERTY(qint64 id MEMBER id CONSTANT)
  Q_PROPERTY(QString name MEMBER name CONSTANT)
  // The ids as numbers, for QML.
  Q_PROPERTY(QVariantList conversationIds READ conversationIdList CONSTANT)
 public:
  qint64 id = 0;
  QString name;                  // empty when absent or unreadable
  QList<qint64> conversationIds;  // the integers of the list, in its order

  // Empty only when "id" is not an integer.
  static std::optional<ChatFolder> fromJson(const QJsonObject& json);

  QVariantList conversationIdList() const;
  bool contains(qint64 conversationId) const { return conversationIds.contains(conversationId); }

  bool operator==(const ChatFolder&) const = default;
};

}  // namespace zelvo

Q_DECLARE_METATYPE(zelvo::ChatFolder)
