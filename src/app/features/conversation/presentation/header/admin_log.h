#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <memory>

#include <qcoro/qcorotask.h>

namespace zelvo {

class ConversationRepository;


// The admin-log sheet's list: requested once by load(), held while the sheet is.
class AdminLog : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(double conversationId MEMBER _conversationId)
  // "loading", "error", "empty" or "data".
  Q_PROPERTY(QString status READ status NOTIFY changed)
  // {title, subtitle, time} per entry, the reply's order.
  Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
 public:
  explicit AdminLog(QObject* parent = nullptr);
  AdminLog(std::shared_ptr<ConversationRepository> repository, QObject* parent = nullptr);
  QString status() const { return _status; }
  QVariantList rows() const { return _rows; }
  Q_INVOKABLE void load();
  QCoro::Task<void> loadOnce();

 signals:
  void changed();

 private:
  std::shared_ptr<ConversationRepository> _repository;
  double _conversationId = 0;
  QString _status = QStringLiteral("loading");
  QVariantList _rows;
  bool _started = false;
};

}  // namespace zelvo
