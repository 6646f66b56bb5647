#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/providers/provider_container.h"
#include "features/chats/application/chats_state.h"
#include "features/chats/data/chat_folder.h"

namespace zelvo {

class ChatsRepository;
class FoldersRepository;

// The archived conversations. Loaded while a view watches it (watch() when
// shown, unwatch() when gone); the last unwatch releases the list. Reloaded
// by the archive action while watched. State as in ChatsState.
class ArchivedChats : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("created by the provider container")
  Q_PROPERTY(zelvo::ChatsState state READ state NOTIFY stateChanged)
  Q_PROPERTY(int watchers READ watchers NOTIFY watchersChanged)
 public:
  explicit ArchivedChats(std::shared_ptr<ChatsRepository> repository, QObject* parent = nullptr);
  ~ArchivedChats() override;

  const ChatsState& state() const { return _state; }
  int watchers() const { return _watchers; }

  Q_INVOKABLE void watch();
  Q_INVOKABLE void unwatch();
  // Loads again when watched (the invalidation); nothing otherwise.
  Q_INVOKABLE void invalidate();
  // Sets that conversation's unread count to 0 in the held list; no request.
  void markReadLocally(qint64 conversationId);

 signals:
  void stateChanged();
  void watchersChanged();

 private:
  QCoro::Task<void> load(quint64 generation);

  std::shared_ptr<ChatsRepository> _repository;
  ChatsState _state;
  int _watchers = 0;
  quint64 _generation = 0;  // only the newest load applies
};

// The user's chat folders, loaded on creation. A failure leaves no folders.
class ChatFolders : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("created by the provider container")
  // "loading", "data" or "error".
  Q_PROPERTY(QString status READ status NOTIFY changed)
  // ChatFolder values, reply order.
  Q_PROPERTY(QVariantList folders READ folderList NOTIFY changed)
 public:
  explicit ChatFolders(std::shared_ptr<FoldersRepository> repository, QObject* parent = nullptr);
  ~ChatFolders() override;

  const QList<ChatFolder>& list() const { return _folders; }
  QString status() const;
  QVariantList folderList() const;
  // The folder with that id, or none.
  std::optional<ChatFolder> find(qint64 folderId) const;

  // Loads again (after the folder editor saved or deleted).
  Q_INVOKABLE void invalidate();

 signals:
  void changed();

 private:
  QCoro::Task<void> load(quint64 generation);

  std::shared_ptr<FoldersRepository> _repository;
  ChatsStatus _status = ChatsStatus::Loading;
  QList<ChatFolder> _folders;
  quint64 _generation = 0;
};

// The chat list's filter: "all", "private", "group", "channel", "archived"
// or "folder:" followed by a folder id.
class ChatsFilter : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  QString value() const { return _value; }
  void set(const QString& value) {
    if (_value == value) return;
    _value = value;
    emit changed();
  }
  // The folder id of a "folder:" filter, or none.
  std::optional<qint64> folderId() const;

 signals:
  void changed();

 private:
  QString _value = QStringLiteral("all");
};

// The conversation shown beside the list on wide windows, or none.
class SelectedConversation : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  std::optional<qint64> value() const { return _value; }
  void set(std::optional<qint64> id) {
    if (_value == id) return;
    _value = id;
    emit changed();
  }

 signals:
  void changed();

 private:
  std::optional<qint64> _value;
};

// All of these hold the user's data and so live in the session scope.
extern const Provider<ArchivedChats> archivedChatsProvider;
extern const Provider<ChatFolders> foldersProvider;
extern const Provider<ChatsFilter> chatsFilterProvider;
extern const Provider<SelectedConversation> selectedConversationProvider;

}  // namespace zelvo
