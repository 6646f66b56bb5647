/*
 * Bridges GStreamer's promise callbacks to Qt futures that a coroutine can await. A heap-allocated
 * holder travels with the GstPromise as its user data, and the promise's destroy notify deletes
 * it, so the future finishes whether an answer comes or not. Failures travel as values in the
 * reply until awaitReply turns them into exceptions.
 */
#pragma once

#include <gst/gst.h>

#include <QFuture>
#include <QPromise>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include "zelvo/platform/platform_error.h"

namespace zelvo::webrtc {

struct PromiseReply {
  bool ok = false;
  QString error;
  std::shared_ptr<GstStructure> reply;
};

// Hands a GstPromise to start and completes once webrtcbin answers it (on its
// own thread); a promise dropped unanswered completes as a failure.
inline QFuture<PromiseReply> gstPromise(const std::function<void(GstPromise*)>& start) {
  struct Holder {
    QPromise<PromiseReply> promise;
    // Set on webrtcbin's thread, read again where the promise is dropped.
    std::atomic<bool> done{false};
    void finish(PromiseReply r) {
      // The change callback and the destructor both end here; the exchange lets the first one
      // through, so the destructor after an answer adds no second result.
      if (done.exchange(true)) return;
      promise.addResult(std::move(r));
      promise.finish();
    }
    ~Holder() { finish(PromiseReply{false, QStringLiteral("the connection was closed"), {}}); }
  };
  auto* holder = new Holder;
  holder->promise.start();
  QFuture<PromiseReply> future = holder->promise.future();
  GstPromise* promise = gst_promise_new_with_change_func(
      [](GstPromise* p, gpointer data) {
        auto* h = static_cast<Holder*>(data);
        PromiseReply r;
        r.ok = gst_promise_wait(p) == GST_PROMISE_RESULT_REPLIED;
        if (!r.ok) r.error = QStringLiteral("no reply");
        if (const GstStructure* s = gst_promise_get_reply(p)) {
          GError* error = nullptr;
          // A promise can count as replied and still carry an error field, so this overrides the
          // ok set above.
          if (gst_structure_has_field(s, "error") && gst_structure_get(s, "error", G_TYPE_ERROR, &error, nullptr) &&
              error) {
            r.ok = false;
            r.error = QString::fromUtf8(error->message);
            g_error_free(error);
          }
          // The promise owns its reply structure, so a copy is kept that outlives it.
          r.reply = std::shared_ptr<GstStructure>(gst_structure_copy(s), gst_structure_free);
        }
        h->finish(std::move(r));
      },
      holder, [](gpointer data) { delete static_cast<Holder*>(data); });
  start(promise);
  gst_promise_unref(promise);
  return future;
}

// Only the pointer of what is kept across the suspension, so the text must live until the future
// completes; a string literal does.
inline QCoro::Task<PromiseReply> awaitReply(QFuture<PromiseReply> future, const char* what) {
  PromiseReply r = co_await future;
  if (!r.ok) throw platform::PlatformError(std::string(what) + ": " + r.error.toStdString());
  co_return r;
}

}  // namespace zelvo::webrtc
