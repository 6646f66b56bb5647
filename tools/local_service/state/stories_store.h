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
#include <QStringList>
#include <optional>

namespace local_service {

class LocalService;
class State;

struct DemoStory {
  qint64 id = 0;
  qint64 authorId = 0;
  QString kind;        // "image" or "video" (with mediaUrl), or "text" (background and text)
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
  bool remove(qint64 id);
  // Authors shown to everybody with an empty group ("stories": []).
  void setListEmptyGroup(qint64 authorId, bool list) {
    if (list) _emptyGroups.insert(authorId);
    else _emptyGroups.remove(authorId);
  }

  // The names of the parts of the last publishing form, in the order sent.
  QStringList lastFormParts() const { return _lastFormParts; }
  void setLastFormParts(const QStringList& names) { _lastFormParts = names; }

  // A story's layers that show every type and font: text in the four fonts,
  // two on a backing, two emoji, a link and a mention pill, a poll of four
  // options and a long text (12 layers).
  static QJsonArray showcaseElements();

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
  QSet<qint64> _emptyGroups;
  QStringList _lastFormParts;
  mutable QHash<QString, QByteArray> _mediaCache;
};

}  // namespace local_service
