/*
 * Hands QML the sticker packs feed and sends a chosen sticker, both through the shared container.
 * A send runs as a coroutine whose result nobody awaits, so its failure surfaces only through the
 * reporter, by default a snack bar.
 */
#include "features/conversation/presentation/composer/sticker_picker.h"

#include <QPointer>
#include <QQmlEngine>

#include "core/providers/app_container.h"
#include "core/widgets/overlays/overlays.h"
#include "features/conversation/application/messages_controller.h"

namespace zelvo {

namespace {

void showSnack(const QString& text) {
  if (Overlays* overlays = Overlays::instance()) overlays->showSnackBar(text);
}

QString sendFailedText() { return QString::fromUtf8(StickerPicker::kSendFailed); }

}  // namespace

StickerPicker::StickerPicker(ProviderContainer* container, QObject* parent)
    : QObject(parent), _container(container), _report(showSnack) {}

StickerPicker* StickerPicker::create(QQmlEngine*, QJSEngine*) {
  ProviderContainer* container = appContainer();
  return new StickerPicker(container);
}

StickerPacksFeed* StickerPicker::packs() {
  if (!_container) return nullptr;
  StickerPacksFeed* feed = &_container->read(stickerPacksProvider);
  // An object without a parent returned from an invokable method would otherwise pass to the QML
  // engine, whose garbage collector could delete the container's feed.
  QQmlEngine::setObjectOwnership(feed, QQmlEngine::CppOwnership);
  return feed;
}

void StickerPicker::send(double conversationId, double stickerId) {
  // Written as negated comparisons so that NaN, which a QML undefined becomes, is refused along
  // with ids below 1.
  if (!_container || !(conversationId >= 1) || !(stickerId >= 1)) return;
  ProviderContainer* container = _container;
  const qint64 cid = qint64(conversationId);
  const qint64 sid = qint64(stickerId);
  sendReported([container, cid, sid] { return container->read(messagesControllerProvider, cid).sendSticker(sid); },
               _report);
}

// Both functions are taken by value, so the coroutine's frame keeps them alive after the caller
// returns.
QCoro::Task<void> StickerPicker::sendReported(std::function<QCoro::Task<void>()> send,
                                              std::function<void(const QString&)> report) {
  bool failed = false;
  try {
    co_await send();
  } catch (...) {
    failed = true;
  }
  if (failed && report) report(sendFailedText());
}

}  // namespace zelvo
