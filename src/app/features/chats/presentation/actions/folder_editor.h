#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/models/conversation.h"
#include "features/chats/data/chat_folder.h"

namespace zelvo {

class ProviderContainer;

// The folder editor's sheet: the candidates (the main list as it was when
// the sheet opened; archived chats are not offered), the chosen ids in the
// order they were checked, and saving or deleting.
//
//   FolderEditorModel { Component.onCompleted: begin(folderId) }  // 0: a new folder
//   rows: conversationId, title, isChosen; toggle(row)
//   save(name) → "none" (blank name: nothing happens) or "saving"
//   remove()   (editing only)
//   closeRequested() once saved or deleted; a failure shows the service's
//   message (or a fixed text) in a snack bar and keeps the sheet open with
//   every edit, so nothing typed is lost.
class FolderEditorModel : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool editing READ editing NOTIFY begun)
  Q_PROPERTY(QString initialName READ initialName NOTIFY begun)
  Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
  Q_PROPERTY(int count READ count NOTIFY begun)
 public:
  enum Role { ConversationIdRole = Qt::UserRole + 1, TitleRole, CheckedRole };

  explicit FolderEditorModel(QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  bool editing() const { return _folder.has_value(); }
  QString initialName() const { return _folder ? _folder->name : QString(); }
  bool busy() const { return _busy; }
  int count() const { return int(_candidates.size()); }
  const QList<qint64>& chosen() const { return _chosen; }

  // Reads the candidates and the folder (0 or an unknown id: a new folder).
  Q_INVOKABLE void begin(double folderId);
  // The same from given values (tests).
  void begin(QList<Conversation> candidates, std::optional<ChatFolder> folder);
  Q_INVOKABLE void toggle(int row);
  Q_INVOKABLE QVariantList chosenIds() const;
  Q_INVOKABLE QString save(const QString& name);
  Q_INVOKABLE void remove();

  // Checking appends, unchecking removes: the order is the order of checking.
  static QList<qint64> toggled(QList<qint64> chosen, qint64 id);
  static QString saveFailedText();
  static QString deleteFailedText();

 signals:
  void begun();
  void busyChanged();
  void closeRequested();
  void failed(const QString& text);

 private:
  void setBusy(bool on);
  QCoro::Task<void> runSave(QString name);
  QCoro::Task<void> runRemove();

  QList<Conversation> _candidates;
  std::optional<ChatFolder> _folder;
  QList<qint64> _chosen;
  bool _busy = false;
};

}  // namespace zelvo
