#pragma once

#include <QAbstractListModel>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/util/keyed_rows.h"
#include "core/models/user.h"
#include "core/providers/provider_container.h"
#include "core/realtime/realtime_timers.h"
#include "features/conversation/data/attachment_picker.h"
#include "features/conversation/presentation/composer/composer_rules.h"
#include "features/groups/data/members.h"

namespace zelvo {

class AttachmentPicker;
class ConversationHeader;
class ConversationRepository;
class MembersQuery;
class MessageSelection;
class MessagesController;

// The timers and the monotonic clock of the composer and its contact picker
// (tests: a manual clock).
struct ComposerClock {
  std::shared_ptr<TimerFactory> timers;
  std::function<std::chrono::microseconds()> now;
};
extern const Provider<ComposerClock> composerClockProvider;

// What the composer needs of the screen around it.
class ComposerUi {
 public:
  virtual ~ComposerUi() = default;
  virtual void showSnack(const QString& text) = 0;
  virtual void showSnackWithAction(const QString& text, const QString& action, std::function<void()> run) = 0;
  // The attach menu at the attach button: the chosen source key, empty when
  // dismissed or when the button is not laid out.
  virtual QCoro::Task<QString> chooseAttachSource() = 0;
  // The contact picker sheet: the chosen user; id 0 when closed without one.
  virtual QCoro::Task<User> pickContact() = 0;
};

// Suggestions under the field, one row per member, updated row by row.
class MentionCandidatesModel : public KeyedRowsModel {
  Q_OBJECT
  Q_PROPERTY(int count READ count NOTIFY countChanged)
 public:
  enum Role { UserIdRole = Qt::UserRole + 1, InitialRole, LabelRole, HasUsernameRole };
  using KeyedRowsModel::KeyedRowsModel;
  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;
  int count() const { return int(_rows.size()); }
  const QList<ConversationMember>& rows() const { return _rows; }
  void set(const QList<ConversationMember>& rows);

 signals:
  void countChanged();

 private:
  QList<ConversationMember> _rows;
};

// The state of one composer: the field's text and caret, the sending flag,
// reply and edit modes, mention suggestions, typing notices, the draft kept
// on the service and the attach menu. The view reports every change of the
// field (changed) and key presses (handleKey); it applies textSet and the
// focus requests. Bound to one conversation for its whole life; destroying
// it is the composer's disposal.
class ComposerState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(double conversationId READ conversationIdValue WRITE setConversationIdValue NOTIFY conversationChanged)
  Q_PROPERTY(QString text READ text NOTIFY textSet)
  Q_PROPERTY(int caret READ caret NOTIFY textSet)
  Q_PROPERTY(bool hasText READ hasText NOTIFY hasTextChanged)
  // The most user-perceived characters the field takes.
  Q_PROPERTY(int bodyLimit READ bodyLimit CONSTANT)
  Q_PROPERTY(bool sending READ sending NOTIFY sendingChanged)
  Q_PROPERTY(bool editing READ editing NOTIFY modeChanged)
  Q_PROPERTY(bool replying READ replying NOTIFY modeChanged)
  Q_PROPERTY(QString barTitle READ barTitle NOTIFY modeChanged)
  Q_PROPERTY(QString barText READ barText NOTIFY modeChanged)
  Q_PROPERTY(QString hint READ hint NOTIFY modeChanged)
  // "spinner", "save" or "send".
  Q_PROPERTY(QString action READ action NOTIFY actionChanged)
  Q_PROPERTY(bool canSend READ canSend NOTIFY actionChanged)
  Q_PROPERTY(bool attachEnabled READ attachEnabled NOTIFY actionChanged)
  Q_PROPERTY(zelvo::MentionCandidatesModel* candidates READ candidates CONSTANT)
  Q_PROPERTY(QQuickItem* attachAnchor READ attachAnchor WRITE setAttachAnchor NOTIFY attachAnchorChanged)
 public:
  explicit ComposerState(QObject* parent = nullptr);
  // C++ callers (tests): the container and the screen's side.
  ComposerState(ProviderContainer& container, qint64 conversationId, std::shared_ptr<ComposerUi> ui,
                QObject* parent = nullptr);
  ~ComposerState() override;

  double conversationIdValue() const { return double(_id); }
  void setConversationIdValue(double id);
  qint64 conversationId() const { return _id; }

  QString text() const { return _text; }
  int caret() const { return _caret; }
  bool hasText() const { return _hasText; }
  static int bodyLimit() { return composer::kMaxBodyCharacters; }
  bool sending() const { return _sending; }
  bool editing() const { return _editingId.has_value(); }
  bool replying() const;
  QString barTitle() const;
  QString barText() const;
  QString hint() const;
  QString action() const;
  bool canSend() const { return _hasText && !_sending; }
  bool attachEnabled() const { return !_sending && !editing(); }
  MentionCandidatesModel* candidates() { return &_candidates; }
  QQuickItem* attachAnchor() const { return _attachAnchor; }
  void setAttachAnchor(QQuickItem* item);
  // The text a draft save writes: the typed text, also while an edit holds
  // the field.
  QString draftText() const;
  bool membersLoaded() const { return _members.has_value(); }

  // The field's value changed (text, caret or selection).
  Q_INVOKABLE void changed(const QString& text, int caret, int selectionStart, int selectionEnd);
  // A key went down in the field; true when the composer took it.
  Q_INVOKABLE bool handleKey(int key, int modifiers);
  Q_INVOKABLE void send();
  Q_INVOKABLE void submitEdit();
  Q_INVOKABLE void cancelEdit();
  Q_INVOKABLE void cancelReply();
  Q_INVOKABLE void applyMention(int index);
  Q_INVOKABLE void openAttachMenu();
  Q_INVOKABLE void openStickers();
  // The poll sheet's submit callback: not waited for, no sending state.
  Q_INVOKABLE void submitPoll(const QString& question, const QStringList& options, bool allowsMultiple, bool isQuiz,
                              const QVariant& correctOption = {});

  // The operations as tasks (tests); they never throw.
  QCoro::Task<void> sendNow();
  QCoro::Task<void> submitEditNow();
  QCoro::Task<void> openAttachMenuNow();
  // The menu's choice.
  QCoro::Task<void> attach(QString source);

 signals:
  void conversationChanged();
  // The composer replaced the field's value; the view shows it.
  void textSet();
  void hasTextChanged();
  void sendingChanged();
  void modeChanged();
  void actionChanged();
  void attachAnchorChanged();
  void focusRequested();
  void focusDropRequested();
  // A message went out: the screen scrolls to the newest one.
  void sent();
  void stickerSheetRequested();
  void pollSheetRequested();

 private:
  struct Shared;
  void _init(ProviderContainer& container);
  void _setText(const QString& text, int caret);
  void _onChanged();
  void _notifyTyping();
  void _scheduleDraftSave();
  void _saveDraftNow(const QString& text);
  void _updateMentionCandidates();
  QCoro::Task<void> _loadMembers();
  void _tryRestoreDraft();
  void _onEditingChanged();
  void _setSending(bool sending);
  void _putBack(const QString& text);
  // Empties the field for a send that takes its text, with the draft.
  void _takeText();
  QCoro::Task<void> _sendFiles(QList<PickedAttachment> files, QString caption);
  QCoro::Task<void> _sendContact();
  void _dispose();

  ProviderContainer* _container = nullptr;
  qint64 _id = 0;
  std::shared_ptr<ComposerUi> _ui;
  std::shared_ptr<ConversationRepository> _repository;
  std::shared_ptr<MessagesController> _controller;
  std::shared_ptr<ConversationHeader> _header;
  std::shared_ptr<MessageSelection> _reply;
  std::shared_ptr<MessageSelection> _editing;
  std::shared_ptr<MembersQuery> _membersQuery;
  std::shared_ptr<AttachmentPicker> _picker;
  ComposerClock _clock;
  std::shared_ptr<Shared> _shared;

  QString _text;
  int _caret = 0;
  int _selectionStart = 0;
  int _selectionEnd = 0;
  bool _hasText = false;
  bool _sending = false;
  std::optional<std::chrono::microseconds> _lastTyping;
  std::unique_ptr<OneShotTimer> _draftTimer;
  bool _draftRestored = false;
  bool _restorePending = false;
  bool _headerFresh = false;
  bool _userEdited = false;
  std::optional<QList<ConversationMember>> _members;
  bool _membersLoading = false;
  MentionCandidatesModel _candidates;
  std::optional<qint64> _editingId;
  QString _aside;  // the typed text kept while an edit holds the field
  QPointer<QQuickItem> _attachAnchor;
  QList<QMetaObject::Connection> _connections;
};

// The contact picker sheet: users found by the search field's text.
class ContactPickerState : public KeyedRowsModel {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(int count READ count NOTIFY countChanged)
 public:
  enum Role { UserIdRole = Qt::UserRole + 1, NameRole, SubtitleRole, InitialRole, AvatarUrlRole };
  explicit ContactPickerState(QObject* parent = nullptr);
  ContactPickerState(ProviderContainer& container, QObject* parent = nullptr);
  ~ContactPickerState() override;

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;
  int count() const { return int(_users.size()); }
  const QList<User>& users() const { return _users; }

  // Every change of the field restarts the 350 ms wait.
  Q_INVOKABLE void queryChanged(const QString& text);
  // The User of a row, for the sheet's result; null out of range.
  Q_INVOKABLE QVariant userAt(int index) const;

 signals:
  void countChanged();

 private:
  void _init(ProviderContainer& container);
  void _setUsers(const QList<User>& users);
  QCoro::Task<void> _search(QString query);

  std::shared_ptr<class SearchRepository> _search_repo;
  std::shared_ptr<TimerFactory> _timers;
  std::unique_ptr<OneShotTimer> _timer;
  QString _query;
  QList<User> _users;
  quint64 _generation = 0;
};

}  // namespace zelvo
