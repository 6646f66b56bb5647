#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QObject>
#include <QTimer>

namespace local_service {

class LocalService;
struct DemoScheduled;

// Posts the scheduled messages of ConversationStore::scheduled when their
// time comes: as their author, without topic or reply, announced as a new
// message. Entries without a time wait for ever.
class ScheduledPoster : public QObject {
  Q_OBJECT
 public:
  explicit ScheduledPoster(LocalService& service);

  static ScheduledPoster* of(LocalService& service);

  // Posts every entry due at `now`; returns how many were posted. Tests call
  // it with a time of their choosing.
  int postDue(const QDateTime& now = QDateTime::currentDateTimeUtc());
  // Sets the timer for the soonest entry; after every change of the list.
  void rearm();

  QJsonObject entryJson(const DemoScheduled& entry) const;

 private:
  LocalService& _service;
  QTimer _timer;
};

}  // namespace local_service
