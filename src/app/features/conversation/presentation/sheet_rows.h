#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace zelvo {

class ConversationRepository;

// A sheet's list of rows, requested once by load() and held while the sheet
// is: "loading", then "error", "empty" or "data".
class SheetRows : public QObject {
  Q_OBJECT
  QML_ANONYMOUS
  Q_PROPERTY(QString status READ status NOTIFY changed)
  Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
 public:
  QString status() const { return _status; }
  QVariantList rows() const { return _rows; }
  // The first call loads; later calls do nothing.
  Q_INVOKABLE void load();
  QCoro::Task<void> loadOnce();

 signals:
  void changed();

 protected:
  // Without a repository: the application's own.
  explicit SheetRows(std::shared_ptr<ConversationRepository> repository, QObject* parent);
  // The rows, or nothing when they could not be had. It may read members only
  // before its first suspension: the sheet can be gone when it resumes.
  virtual QCoro::Task<std::optional<QVariantList>> fetch(std::shared_ptr<ConversationRepository> repository) = 0;

 private:
  std::shared_ptr<ConversationRepository> _repository;
  QString _status = QStringLiteral("loading");
  QVariantList _rows;
  bool _started = false;
};

}  // namespace zelvo
