#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlparserstatus.h>
#include <QtQml/qqmlregistration.h>
#include <chrono>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/models/user.h"
#include "features/stories/data/story.h"

namespace zelvo {

class OneShotTimer;
class OverlayEntry;
class ProviderContainer;
class StoriesRepository;
class StoryClock;

// The viewer as a whole: the groups it plays and what outlives a page (the
// like states the service returned). Closing it, however it closes, fetches
// the feed again, once.
class StoryViewerState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  // StoryGroup values as the sidebar hands them over.
  Q_PROPERTY(QVariantList groups READ groupsValue WRITE setGroups NOTIFY groupsChanged)
  Q_PROPERTY(int initialIndex READ initialIndex WRITE setInitialIndex NOTIFY groupsChanged)
  // Only groups with stories, and where the chosen one sits among them (-1: none).
  Q_PROPERTY(QVariantList pages READ pagesValue NOTIFY groupsChanged)
  Q_PROPERTY(int startPage READ startPage NOTIFY groupsChanged)
 public:
  explicit StoryViewerState(QObject* parent = nullptr);
  ~StoryViewerState() override;

  QVariantList groupsValue() const { return _given; }
  void setGroups(const QVariantList& groups);
  int initialIndex() const { return _initialIndex; }
  void setInitialIndex(int index);
  QVariantList pagesValue() const;
  const QList<StoryGroup>& pages() const { return _pages; }
  int startPage() const { return _startPage; }

  // Whether the page after page i exists (the done action then moves on).
  Q_INVOKABLE bool hasPageAfter(int page) const { return page + 1 < _pages.size(); }
  Q_INVOKABLE void markClosed();
  bool closed() const { return _closed; }

  // The like state of a story: the service's last answer while the viewer
  // lives, else the story's own.
  bool likedOf(const Story& story) const { return _likes.value(story.id, story.liked); }
  void rememberLike(qint64 storyId, bool liked) { _likes.insert(storyId, liked); }

 signals:
  void groupsChanged();

 private:
  void rebuild();

  QVariantList _given;
  int _initialIndex = 0;
  QList<StoryGroup> _pages;
  int _startPage = -1;
  QHash<qint64, bool> _likes;
  bool _closed = false;
};

// One group's page while it is shown: plays its stories on a six-second
// timer that anything may hold (a long press, the reply field's focus, the
// viewers sheet, the delete dialog); each holder lets it run on from where
// it stopped.
class StoryGroupPlayer : public QObject, public QQmlParserStatus {
  Q_OBJECT
  QML_ELEMENT
  Q_INTERFACES(QQmlParserStatus)
  Q_PROPERTY(zelvo::StoryViewerState* viewer READ viewer WRITE setViewer NOTIFY viewerChanged)
  Q_PROPERTY(QVariant group READ groupValue WRITE setGroupValue NOTIFY groupChanged)
  Q_PROPERTY(zelvo::User user READ user NOTIFY groupChanged)
  Q_PROPERTY(QString avatarUrl READ avatarUrl NOTIFY groupChanged)
  Q_PROPERTY(int storyCount READ storyCount NOTIFY groupChanged)
  Q_PROPERTY(bool own READ own NOTIFY groupChanged)
  Q_PROPERTY(int index READ index NOTIFY storyChanged)
  Q_PROPERTY(QVariant story READ storyValue NOTIFY storyChanged)
  Q_PROPERTY(qint64 viewsCount READ viewsCount NOTIFY storyChanged)
  Q_PROPERTY(QString viewsTooltip READ viewsTooltip NOTIFY storyChanged)
  Q_PROPERTY(bool liked READ liked NOTIFY likedChanged)
  // The timer: where it stood at its last change, whether it runs, and how
  // long it has left; the bar animates from there.
  Q_PROPERTY(double progress READ progressAtChange NOTIFY timingChanged)
  Q_PROPERTY(bool running READ running NOTIFY timingChanged)
  Q_PROPERTY(int remainingMs READ remainingMs NOTIFY timingChanged)
 public:
  static constexpr std::chrono::milliseconds kStoryDuration{6000};

  explicit StoryGroupPlayer(QObject* parent = nullptr);
  ~StoryGroupPlayer() override;

  void classBegin() override {}
  void componentComplete() override { begin(); }

  StoryViewerState* viewer() const { return _viewer; }
  void setViewer(StoryViewerState* viewer);
  QVariant groupValue() const { return QVariant::fromValue(_group); }
  void setGroupValue(const QVariant& group);
  void setGroup(const StoryGroup& group);
  User user() const { return _group.user; }
  QString avatarUrl() const { return _group.user.avatarUrl.value_or(QString()); }
  int storyCount() const { return int(_group.stories.size()); }
  bool own() const;
  int index() const { return _index; }
  std::optional<Story> story() const;
  QVariant storyValue() const;
  qint64 viewsCount() const;
  QString viewsTooltip() const;
  bool liked() const { return _liked; }

  // The timer's place now, 0..1.
  double progress() const;
  double progressAtChange() const { return _progressAtChange; }
  bool running() const { return _running; }
  int remainingMs() const;
  bool held() const { return !_holders.isEmpty(); }
  QStringList holders() const { return QStringList(_holders.begin(), _holders.end()); }

  // Plays the first story; once.
  Q_INVOKABLE void begin();
  Q_INVOKABLE void next();
  Q_INVOKABLE void prev();
  // A tap released at x on a page width wide.
  Q_INVOKABLE void tapReleased(qreal x, qreal width);
  // Whether the key was taken: only the first press of the left or right arrow.
  Q_INVOKABLE bool keyPressed(int key, bool autoRepeat);
  Q_INVOKABLE void hold(const QString& reason);
  Q_INVOKABLE void release(const QString& reason);
  // Holds the timer while entry (a sheet) is open.
  Q_INVOKABLE void holdWhileOpen(zelvo::OverlayEntry* entry, const QString& reason);
  // The delete dialog: held while it is open; a true answer deletes.
  Q_INVOKABLE void confirmDeleteWith(zelvo::OverlayEntry* entry);

  Q_INVOKABLE void toggleLike();
  // Whether the field should be cleared: false for a blank text.
  Q_INVOKABLE bool sendReply(const QString& text);
  Q_INVOKABLE void deleteStory();

  // Test seam: the container and clock (otherwise the application's).
  void useContainer(ProviderContainer* container) { _container = container; }

 signals:
  void viewerChanged();
  void groupChanged();
  void storyChanged();
  void likedChanged();
  void timingChanged();
  // The group's done action: the screen moves on or closes.
  void done();
  // After a deletion: the viewer closes.
  void closeRequested();

 private:
  ProviderContainer* container() const;
  std::shared_ptr<StoriesRepository> repository() const;
  void start();
  void restartTimer();
  void run();
  void stop();
  void setLiked(bool liked);
  void emitTiming();

  QCoro::Task<void> report(qint64 storyId);
  QCoro::Task<void> like(qint64 storyId);
  QCoro::Task<void> reply(qint64 storyId, QString text);
  QCoro::Task<void> remove(qint64 storyId);

  QPointer<StoryViewerState> _viewer;
  ProviderContainer* _container = nullptr;
  std::shared_ptr<StoryClock> _clock;
  std::unique_ptr<OneShotTimer> _timer;
  StoryGroup _group;
  int _index = 0;
  bool _begun = false;
  bool _liked = false;
  bool _running = false;
  std::chrono::milliseconds _elapsed{0};  // before the current run
  std::chrono::milliseconds _runSince{0};
  double _progressAtChange = 0;
  QSet<QString> _holders;
  bool _deleting = false;
};

// The viewers of an own story, fetched when the sheet opens and dropped
// with it.
class StoryViewersList : public QObject, public QQmlParserStatus {
  Q_OBJECT
  QML_ELEMENT
  Q_INTERFACES(QQmlParserStatus)
  Q_PROPERTY(qint64 storyId READ storyId WRITE setStoryId NOTIFY storyIdChanged)
  // "loading", "failed", "empty" or "list".
  Q_PROPERTY(QString status READ status NOTIFY changed)
  Q_PROPERTY(QString message READ message NOTIFY changed)
  // {id, name, initials, avatarUrl} per viewer.
  Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
 public:
  explicit StoryViewersList(QObject* parent = nullptr);
  void classBegin() override {}
  void componentComplete() override {
    _complete = true;
    load();
  }

  qint64 storyId() const { return _storyId; }
  void setStoryId(qint64 id);
  QString status() const { return _status; }
  QString message() const;
  QVariantList rows() const { return _rows; }
  void useContainer(ProviderContainer* container) { _container = container; }
  void load();

 signals:
  void storyIdChanged();
  void changed();

 private:
  QCoro::Task<void> fetch();

  ProviderContainer* _container = nullptr;
  qint64 _storyId = 0;
  QString _status = QStringLiteral("loading");
  QVariantList _rows;
  bool _started = false;
  bool _complete = false;
};

}  // namespace zelvo
