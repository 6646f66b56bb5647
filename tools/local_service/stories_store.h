#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <optional>

namespace local_service {

class LocalService;
class State;

struct DemoStory {
  qint64 id = 0;
  qint64 authorId = 0;
  QString kind;        // "image" (with mediaUrl) or "text" (background and text)
  QString text;
  QString background;
  QString mediaUrl;    // on the service's own origin
  QJsonArray elements;
  QDateTime createdAt;
  QSet<qint64> viewers;  // who watched it (the author's own views included)
  QSet<qint64> likers;
};

// The stories of the demo users, and what each user has watched. Seeded on
// construction: the first demo user's own stories, an author with unseen and
// one with only seen stories (seen by the first user).
class StoriesStore : public QObject {
  Q_OBJECT
 public:
  StoriesStore(State& state, LocalService& service);

  static StoriesStore* of(LocalService& service);

  // The feed of one viewer: the own group first, then groups with unseen
  // stories, then the rest, each by its newest story. Only stories younger
  // than 24 h of the viewer and of people the viewer shares a chat with count.
  QJsonArray feedFor(qint64 viewerId) const;

  DemoStory* story(qint64 id);
  qint64 add(DemoStory story);  // its id; 0 in the story picks a new one
  void removeStoriesOf(qint64 authorId);
  // The user's own group, in the user's feed, even when it holds no stories
  // (with "stories": []).
  void setListEmptyOwnGroup(qint64 userId, bool list) {
    if (list) _emptyOwnGroups.insert(userId);
    else _emptyOwnGroups.remove(userId);
  }
  // Back to the demo stories, every view and setting forgotten.
  void reseed();

  // A generated picture of the demo stories, or none.
  std::optional<QByteArray> media(const QString& name) const;

  static QString mediaPath(const QString& name) { return QStringLiteral("/media/stories/") + name; }

 private:
  bool isLive(const DemoStory& story, const QDateTime& now) const;
  QJsonObject storyJson(const DemoStory& story, qint64 viewerId) const;

  State& _state;
  LocalService& _service;
  QList<DemoStory> _stories;
  QSet<qint64> _emptyOwnGroups;
  mutable QHash<QString, QByteArray> _mediaCache;
};

}  // namespace local_service
