#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <memory>

#include "core/models/message.h"

namespace zelvo {

class PinnedMessages;

namespace pinned_banner {
QString title(int count);
// {id, author, preview} per pinned message, the service's order.
QVariantList rows(const QList<Message>& pins);
}  // namespace pinned_banner

// The pinned-messages strip of a conversation: shown only with at least one
// pin; the sheet gets the list as it is when the strip is tapped.
class PinnedBannerState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(double conversationId READ conversationIdValue WRITE setConversationIdValue NOTIFY changed)
  Q_PROPERTY(bool shown READ shown NOTIFY changed)
  Q_PROPERTY(QString title READ title NOTIFY changed)
  Q_PROPERTY(QString preview READ preview NOTIFY changed)
 public:
  explicit PinnedBannerState(QObject* parent = nullptr);
  explicit PinnedBannerState(std::shared_ptr<PinnedMessages> pins, QObject* parent = nullptr);

  double conversationIdValue() const { return double(_id); }
  void setConversationIdValue(double id);
  bool shown() const;
  QString title() const;
  QString preview() const;
  // The list held now, for the sheet.
  Q_INVOKABLE QVariantList snapshot() const;

 signals:
  void changed();

 private:
  void follow(std::shared_ptr<PinnedMessages> pins);
  qint64 _id = 0;
  std::shared_ptr<PinnedMessages> _pins;
  QMetaObject::Connection _connection;
};

}  // namespace zelvo
