#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include "features/search/presentation/session_ref.h"
#include "features/stories/data/stories_feed.h"

class QJSEngine;
class QQmlEngine;

namespace zelvo {

// The stories feature as QML reaches it, the singleton "Stories":
//   Stories.feed          the session's StoriesFeed (loading, failed, groups)
//   Stories.invalidate()  fetches the feed again (the viewer on close, the
//                         editor after publishing); every strip follows
class StoriesModule : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(Stories)
  QML_SINGLETON
  Q_PROPERTY(zelvo::StoriesFeed* feed READ feed NOTIFY feedChanged)
 public:
  explicit StoriesModule(QObject* parent = nullptr);
  static StoriesModule* create(QQmlEngine*, QJSEngine*);

  StoriesFeed* feed();
  Q_INVOKABLE void invalidate();

 signals:
  void feedChanged();

 private:
  SessionRef<StoriesFeed> _feed;
};

}  // namespace zelvo
