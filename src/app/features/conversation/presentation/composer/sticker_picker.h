#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <functional>

#include <qcoro/qcorotask.h>

#include "features/stickers/presentation/sticker_packs_feed.h"

class QJSEngine;
class QQmlEngine;

namespace zelvo {

class ProviderContainer;

// The sticker picker's reach, as the QML singleton "StickerPicker":
//   packs()          the installed packs (StickerPacksFeed); call watch() when a picker opens
//   send(id, sticker) sends into that conversation; a failure shows
//                    "Не удалось отправить стикер" (the sheet is already closed)
// Open the picker with Overlays.showAppSheet("StickerPickerSheet",
// {isScrollControlled: true, properties: {conversationId: id}}).
class StickerPicker : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(StickerPicker)
  QML_SINGLETON
 public:
  static constexpr const char* kSendFailed = "Не удалось отправить стикер";

  explicit StickerPicker(ProviderContainer* container, QObject* parent = nullptr);
  static StickerPicker* create(QQmlEngine*, QJSEngine*);

  Q_INVOKABLE zelvo::StickerPacksFeed* packs();
  Q_INVOKABLE void send(double conversationId, double stickerId);
  // Runs the send; any failure goes to report as "Не удалось отправить
  // стикер". Nothing of the sheet is needed: it is closed by then.
  static QCoro::Task<void> sendReported(std::function<QCoro::Task<void>()> send,
                                        std::function<void(const QString&)> report);

  // Where failures go; the snack bar unless replaced (tests).
  void setReporter(std::function<void(const QString&)> report) { _report = std::move(report); }

 private:
  ProviderContainer* _container;
  std::function<void(const QString&)> _report;
};

}  // namespace zelvo
