#pragma once

#include <QObject>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include "core/providers/session_ref.h"
#include "features/stories/data/stories_feed.h"

class QJSEngine;
class QQmlEngine;

namespace zelvo {

// The stories feature as QML reaches it, the singleton "Stories":
//   Stories.feed          the session's StoriesFeed (loading, failed, groups)
//   Stories.invalidate()  fetches the feed again (the viewer on close, the
//                         editor after publishing); every strip follows
//   Stories.playlist(groups, index)  {groups, startIndex}: only groups with
//                         stories; startIndex -1 when the chosen one has none
//   Stories.contentKindOf(story)     "image", "video" or "background"
//   Stories.layersOf(elements)       the drawable layers of element maps
//   Stories.openLink(address)        a link layer's tap
//   Stories.limitText(text, max)     a field's limit in characters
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
  Q_INVOKABLE QVariantMap playlist(const QVariantList& groups, int chosenIndex) const;
  Q_INVOKABLE QString contentKindOf(const QVariant& story) const;
  Q_INVOKABLE QVariantList layersOf(const QVariantList& elements) const;
  Q_INVOKABLE bool openLink(const QString& address) const;
  // At most max user-perceived characters (an emoji is one); max < 0: all.
  Q_INVOKABLE QString limitText(const QString& text, int max) const;

 signals:
  void feedChanged();

 private:
  SessionRef<StoriesFeed> _feed;
};

}  // namespace zelvo
