#pragma once

#include <QObject>
#include <QQuickItem>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/models/conversation.h"
#include "core/network/api_exception.h"
#include "features/groups/data/groups_repository.h"
#include "features/groups/presentation/creation_support.h"

namespace zelvo {

class ConversationHeader;
class PhotoPicker;

// One entry of a settings drop-down: seconds and the label.
struct SecondsChoice {
  int seconds;
  const char* label;
};

// The settings page of a group or channel. The photo is changed and removed
// at once, each by its own request; the rest is saved together. Opens with
// the conversation's record as the screens hold it; after a save or a photo
// change that record is replaced by the service's, so the info screen and
// a page opened again show what was saved.
class ConversationSettingsState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(double conversationId READ conversationIdValue WRITE setConversationIdValue NOTIFY loadedChanged)
  Q_PROPERTY(bool loaded READ loaded NOTIFY loadedChanged)
  Q_PROPERTY(QString title READ title NOTIFY loadedChanged)
  Q_PROPERTY(bool isChannel READ isChannel NOTIFY loadedChanged)
  Q_PROPERTY(bool isGroup READ isGroup NOTIFY loadedChanged)
  Q_PROPERTY(QString initials READ initials NOTIFY loadedChanged)
  // The texts the three fields open with.
  Q_PROPERTY(QString initialName READ initialName NOTIFY loadedChanged)
  Q_PROPERTY(QString initialDescription READ initialDescription NOTIFY loadedChanged)
  Q_PROPERTY(QString initialSlug READ initialSlug NOTIFY loadedChanged)
  Q_PROPERTY(QString avatarUrl READ avatarUrl NOTIFY avatarChanged)
  Q_PROPERTY(bool isPublic READ isPublic WRITE setPublic NOTIFY switchesChanged)
  Q_PROPERTY(bool isForum READ isForum WRITE setForum NOTIFY switchesChanged)
  Q_PROPERTY(QStringList slowModeLabels READ slowModeLabels CONSTANT)
  Q_PROPERTY(QStringList autoDeleteLabels READ autoDeleteLabels CONSTANT)
  Q_PROPERTY(int slowModeIndex READ slowModeIndex NOTIFY choicesChanged)
  Q_PROPERTY(int autoDeleteIndex READ autoDeleteIndex NOTIFY choicesChanged)
  Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
  Q_PROPERTY(QString nameError READ nameError NOTIFY errorChanged)
  Q_PROPERTY(QString descriptionError READ descriptionError NOTIFY errorChanged)
  Q_PROPERTY(QString slugError READ slugError NOTIFY errorChanged)
 public:
  static constexpr int kPhotoQuality = 88;
  static constexpr int kPhotoMaxWidth = 1024;

  struct Deps {
    GroupPageDeps page;
    std::shared_ptr<PhotoPicker> photos;
    // The conversation's record as the screens hold it.
    std::shared_ptr<ConversationHeader> header;
  };

  explicit ConversationSettingsState(QObject* parent = nullptr);
  ConversationSettingsState(Deps deps, const Conversation& conversation, QObject* parent = nullptr);

  static const QList<SecondsChoice>& slowModeChoices();
  static const QList<SecondsChoice>& autoDeleteChoices();
  // The entry shown for a held value: its own, else the first (0).
  static int indexOf(const QList<SecondsChoice>& choices, int seconds);

  double conversationIdValue() const { return double(_conversation ? _conversation->id : _pendingId); }
  void setConversationIdValue(double id);
  bool loaded() const { return _conversation.has_value(); }
  QString title() const;
  bool isChannel() const { return _conversation && _conversation->isChannel(); }
  bool isGroup() const { return _conversation && _conversation->isGroup(); }
  QString initials() const { return _conversation ? _conversation->initials() : QString(); }
  QString initialName() const { return _conversation ? _conversation->name : QString(); }
  QString initialDescription() const { return _heldDescription; }
  QString initialSlug() const { return _heldSlug; }
  QString avatarUrl() const { return _avatarUrl.value_or(QString()); }
  bool isPublic() const { return _isPublic; }
  void setPublic(bool on);
  bool isForum() const { return _isForum; }
  void setForum(bool on);
  int slowMode() const { return _slowMode; }
  int autoDelete() const { return _autoDelete; }
  QStringList slowModeLabels() const;
  QStringList autoDeleteLabels() const;
  int slowModeIndex() const { return indexOf(slowModeChoices(), _slowMode); }
  int autoDeleteIndex() const { return indexOf(autoDeleteChoices(), _autoDelete); }
  bool busy() const { return _busy; }
  QString nameError() const { return fieldError(QStringLiteral("name")); }
  QString descriptionError() const { return fieldError(QStringLiteral("description")); }
  QString slugError() const { return fieldError(QStringLiteral("slug")); }

  // A drop-down's choice; an index outside the table counts as 0.
  Q_INVOKABLE void chooseSlowMode(int index);
  Q_INVOKABLE void chooseAutoDelete(int index);

  // What "Сохранить" sends for these field texts (tests).
  ConversationSettingsChange changeFor(const QString& name, const QString& description, const QString& slug) const;

  Q_INVOKABLE void save(const QString& name, const QString& description, const QString& slug);
  Q_INVOKABLE void changeAvatar();
  Q_INVOKABLE void removeAvatar();
  Q_INVOKABLE void close();
  // The page's modal closing counts as the page going away.
  Q_INVOKABLE void attach(QQuickItem* page);

  static QString savedText();
  static QString saveFailedText();
  static QString uploadFailedText();
  static QString removeFailedText();

 signals:
  void loadedChanged();
  void avatarChanged();
  void switchesChanged();
  void choicesChanged();
  void busyChanged();
  void errorChanged();
  // Each finished request (tests).
  void saveDone(bool ok);
  void avatarDone(bool ok);

 private:
  void init(const Conversation& c);
  QCoro::Task<void> _load(std::shared_ptr<ConversationHeader> header);
  QCoro::Task<void> _save(ConversationSettingsChange change);
  QCoro::Task<void> _changeAvatar();
  QCoro::Task<void> _removeAvatar();
  QString fieldError(const QString& field) const;
  void setBusy(bool busy);

  Deps _deps;
  qint64 _pendingId = 0;
  std::optional<Conversation> _conversation;
  QString _heldDescription;
  QString _heldSlug;
  std::optional<QString> _avatarUrl;
  bool _isPublic = false;
  bool _isForum = false;
  int _slowMode = 0;
  int _autoDelete = 0;
  bool _busy = false;
  bool _closed = false;
  std::optional<ApiException> _failure;
};

}  // namespace zelvo
