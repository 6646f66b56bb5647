#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/providers/provider_container.h"
#include "features/stories/data/story.h"

namespace zelvo {

class StoriesRepository;

// The stories feed of the signed-in user: fetched when first read and again
// only after invalidate(). While a reload runs the previous list stays; a
// failure holds the error (and no list) until the next invalidation.
class StoriesFeed : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool loading READ loading NOTIFY changed)
  Q_PROPERTY(bool failed READ failed NOTIFY changed)
  Q_PROPERTY(QVariantList groups READ groupsValue NOTIFY changed)
 public:
  explicit StoriesFeed(std::shared_ptr<StoriesRepository> repository, QObject* parent = nullptr);

  bool loading() const { return _loading; }
  bool failed() const { return _error.has_value(); }
  bool hasValue() const { return _groups.has_value(); }
  // The loaded groups in the service's order; empty while the first load
  // runs and after a failure.
  QList<StoryGroup> groups() const { return _groups.value_or(QList<StoryGroup>()); }
  QVariantList groupsValue() const;
  std::optional<QString> error() const { return _error; }

  // Fetches the feed again; only the newest fetch applies.
  Q_INVOKABLE void invalidate();
  // The story went on the service: out of the held list at once, before the
  // feed is fetched again (the viewer does that as it closes).
  void forget(qint64 storyId);

 signals:
  void changed();

 private:
  QCoro::Task<void> load();

  std::shared_ptr<StoriesRepository> _repository;
  std::optional<QList<StoryGroup>> _groups;
  std::optional<QString> _error;
  bool _loading = true;
  quint64 _generation = 0;
};

// Per user: dropped with the session, so the next user never sees this one's
// feed.
extern const Provider<StoriesFeed> storiesProvider;

}  // namespace zelvo
