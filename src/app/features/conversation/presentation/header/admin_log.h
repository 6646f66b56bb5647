#pragma once

#include <QtQml/qqmlregistration.h>

#include "features/conversation/presentation/sheet_rows.h"

namespace zelvo {

class ConversationRepository;

// The admin-log sheet's list: {title, subtitle, time} per entry, the reply's order.
class AdminLog : public SheetRows {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(double conversationId MEMBER _conversationId)
 public:
  explicit AdminLog(QObject* parent = nullptr) : SheetRows(nullptr, parent) {}
  AdminLog(std::shared_ptr<ConversationRepository> repository, QObject* parent = nullptr)
      : SheetRows(std::move(repository), parent) {}

 protected:
  QCoro::Task<std::optional<QVariantList>> fetch(std::shared_ptr<ConversationRepository> repository) override;

 private:
  double _conversationId = 0;
};

}  // namespace zelvo
