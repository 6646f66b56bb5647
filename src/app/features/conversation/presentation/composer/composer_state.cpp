/*
 * Drives a chat composer and the search list of its contact picker. Field changes arrive through
 * changed(), and the composer's own replacements through _setText; both end in _onChanged, which
 * leads to typing notices, the delayed draft save, mention suggestions and draft restoring.
 * Sending text empties the field before the request goes out, so a failure has to put the text
 * back, or into the draft when the composer is gone. While an edit holds the field, the typed text
 * waits in _aside and drafts are taken from there. Coroutines that use the composer after an await
 * hold a QPointer to it plus their own shared pointers, since it can be destroyed meanwhile.
 */
#include "features/conversation/presentation/composer/composer_state.h"

#include "core/widgets/kit/input_bound.h"

#include <QQmlEngine>
#include <QTimer>


#include "core/models/conversation.h"
#include "core/models/json_fields.h"
#include "core/network/api_exception.h"
#include "core/providers/app_container.h"
#include "core/util/console.h"
#include "core/widgets/overlays/overlays.h"
#include "features/chats/application/chats_controller.h"
#include "features/conversation/application/conversation_queries.h"
#include "features/conversation/application/messages_controller.h"
#include "features/conversation/data/conversation_repository.h"
#include "features/search/data/search_repository.h"
#include "core/util/next_signal.h"

namespace zelvo {

const Provider<ComposerClock> composerClockProvider{
    "composerClockProvider", ProviderScope::App, [](ProviderContainer&) {
      auto clock = std::make_shared<ComposerClock>();
      clock->timers = eventLoopTimers();
      clock->now = [] {
        // A steady clock, so the distance between two readings stays right when the system time is
        // changed; _notifyTyping depends on that.
        return std::chrono::duration_cast<std::chrono::microseconds>(
            std::chrono::steady_clock::now().time_since_epoch());
      };
      return clock;
    }};

namespace {

// ---- texts, outside the coroutines

QString editFailedText() { return QStringLiteral("Не удалось сохранить правку"); }
QString contactFailedText() { return QStringLiteral("Не удалось отправить контакт"); }
QString pollFailedText() { return QStringLiteral("Не удалось создать опрос"); }
QString retryLabel() { return QStringLiteral("Повторить"); }

void printSendError(std::exception_ptr error) {
  printLine(QStringLiteral("Ошибка отправки сообщения: ") + composer::errorDescription(error));
}

// An empty caption becomes no caption, so the controller gets nullopt and not an empty string.
std::optional<QString> captionOf(const QString& caption) {
  if (caption.isEmpty()) return std::nullopt;
  return caption;
}

// Keeps 0 apart from "not given": a variant holding 0 yields 0, while an invalid, null or
// unconvertible one yields nullopt. submitPoll needs this because 0 can be a chosen option.
std::optional<int> optionalInt(const QVariant& v) {
  if (!v.isValid() || v.isNull()) return std::nullopt;
  bool ok = false;
  const int i = v.toInt(&ok);
  return ok ? std::optional<int>(i) : std::nullopt;
}

// Drafts and typing notices are fire-and-forget.
QCoro::Task<void> saveDraftQuietly(std::shared_ptr<ConversationRepository> repository, qint64 id, QString text) {
  // The repository is taken by value as a shared pointer, so the save can finish although the
  // composer that started it, possibly from its destructor, no longer exists.
  try {
    co_await repository->saveDraft(id, text);
  } catch (...) {
  }
}

QCoro::Task<void> typingQuietly(std::shared_ptr<ConversationRepository> repository, qint64 id) {
  try {
    co_await repository->typing(id);
  } catch (...) {
  }
}

// After any save in flight (which could bring the typed text back), the
// service's draft is cleared; the chat list's copy goes once that is done.
QCoro::Task<void> clearDraftForSend(std::shared_ptr<ConversationRepository> repository,
                                    QPointer<QObject> guard, ProviderContainer* container, qint64 id) {
  if (!repository) co_return;
  try {
    co_await repository->draftSavesSettled(id);
    co_await repository->saveDraft(id, QString());
  } catch (...) {
    co_return;  // fire-and-forget
  }
  // The container is a raw pointer, so it is used only while the composer that handed it over
  // still lives. The exists() check limits the update to a chat list controller that is already
  // there.
  if (guard && container && container->exists(chatsControllerProvider))
    container->read(chatsControllerProvider).clearDraftLocally(id);
}

// A text whose composer is gone goes into the draft, before what the
// composer saved as it closed.
QCoro::Task<void> saveOrphanedText(std::shared_ptr<ConversationRepository> repository, qint64 id, QString text,
                                   QString saved) {
  // The closing composer may have just started its own save. Waiting for it makes this write land
  // last, and since it holds both texts, neither is lost.
  try {
    co_await repository->draftSavesSettled(id);
    co_await repository->saveDraft(id, composer::restoreBefore(text, saved).text);
  } catch (...) {
  }
}

// The application's screen: snack bars and sheets through Overlays.
class OverlayComposerUi final : public ComposerUi {
 public:
  explicit OverlayComposerUi(ComposerState* state) : _state(state) {}
  void showSnack(const QString& text) override {
    if (Overlays* o = Overlays::instance()) o->showSnackBar(text);
  }
  void showSnackWithAction(const QString& text, const QString& action, std::function<void()> run) override {
    if (Overlays* o = Overlays::instance()) o->showSnackBarWithAction(text, action, std::move(run));
  }
  QCoro::Task<QString> chooseAttachSource() override {
    // Held weakly because the overlays can go away during the await below; the same holds for the
    // entry.
    QPointer<Overlays> overlays(Overlays::instance());
    QPointer<QQuickItem> anchor(_state ? _state->attachAnchor() : nullptr);
    if (!overlays || !anchor) co_return QString();
    const QVariant rect = overlays->anchorRectOf(anchor);
    if (!rect.isValid() || rect.isNull()) co_return QString();
    QPointer<OverlayEntry> entry = overlays->showAppPopover(rect.toRectF(), menuItems(), 180);
    if (!entry) co_return QString();
    // Nothing when the overlay went without an answer (the window closing).
    const auto result = co_await nextSignal(entry.data(), &OverlayEntry::finished);
    // The second signal argument says whether an answer was given, the first carries it. Without
    // an answer the result is an empty key, which openAttachMenuNow takes as a dismissal.
    if (!result || !std::get<1>(*result)) co_return QString();
    co_return std::get<0>(*result).toString();
  }
  QCoro::Task<User> pickContact() override {
    QPointer<Overlays> overlays(Overlays::instance());
    if (!overlays) co_return User();
    QPointer<OverlayEntry> entry = overlays->showAppSheet(QVariant(sheetName()), sheetOptions());
    if (!entry) co_return User();
    const auto result = co_await nextSignal(entry.data(), &OverlayEntry::finished);
    if (!result) co_return User();
    const QVariant& value = std::get<0>(*result);
    // The type must match exactly, as it does for what ContactPickerState::userAt returns.
    // Anything else counts as closing without a choice and gives a default User, whose id
    // _sendContact rejects.
    if (!std::get<1>(*result) || value.metaType() != QMetaType::fromType<User>()) co_return User();
    co_return value.value<User>();
  }

 private:
  static QVariantList menuItems() {
    QVariantList items;
    for (const composer::AttachEntry& e : composer::attachEntries()) {
      QVariantMap item;
      // This value comes back as the menu's result and is parsed by attach() with
      // attachSourceFromKey, so both must use the same keys.
      item.insert(QStringLiteral("value"), e.source);
      item.insert(QStringLiteral("label"), e.label);
      item.insert(QStringLiteral("icon"), e.icon);
      item.insert(QStringLiteral("destructive"), false);
      items.append(item);
    }
    return items;
  }
  static QString sheetName() { return QStringLiteral("ContactPickerSheet"); }
  static QVariantMap sheetOptions() {
    QVariantMap options;
    options.insert(QStringLiteral("isScrollControlled"), true);
    options.insert(QStringLiteral("heightFactor"), 0.6);
    return options;
  }

  // Weak, because a coroutine can keep this object alive through its shared pointer after the
  // composer has been destroyed.
  QPointer<ComposerState> _state;
};

}  // namespace

// ---- suggestions model

int MentionCandidatesModel::rowCount(const QModelIndex& parent) const {
  // A flat list: an item has no children, so a valid parent gives 0.
  return parent.isValid() ? 0 : int(_rows.size());
}

QVariant MentionCandidatesModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= _rows.size()) return {};
  const ConversationMember& m = _rows[index.row()];
  switch (role) {
    // Given as a double, QML's number type; integers are exact in it up to 2^53.
    case UserIdRole: return double(m.user.id);
    case InitialRole: return composer::chipInitial(m);
    case LabelRole: return composer::chipLabel(m);
    case HasUsernameRole: return m.user.username.has_value() && !m.user.username->isEmpty();
    default: return {};
  }
}

QHash<int, QByteArray> MentionCandidatesModel::roleNames() const {
  return {{UserIdRole, "userId"}, {InitialRole, "initial"}, {LabelRole, "label"}, {HasUsernameRole, "hasUsername"}};
}

// Rows are matched by user id. The old count is read first because syncRows changes _rows in
// place; replacing three rows with three others emits no countChanged.
void MentionCandidatesModel::set(const QList<ConversationMember>& next) {
  const int before = count();
  syncRows(_rows, next, [](const ConversationMember& m) { return m.user.id; },
           [](const ConversationMember&, const ConversationMember&) { return true; });
  if (before != count()) emit countChanged();
}

// ---- composer

struct ComposerState::Shared {
  bool disposed = false;
  // What the draft is taken to be at closing. A send that fails afterwards puts its text in front
  // of this, which works because the coroutine shares this block and outlives the composer.
  QString savedAtDispose;
};

// The QML path: nothing is bound yet, so the container, repository, controller and timer stay null
// until setConversationIdValue succeeds. The null checks in the methods below cover this state.
ComposerState::ComposerState(QObject* parent) : QObject(parent), _shared(std::make_shared<Shared>()) {
  _ui = std::make_shared<OverlayComposerUi>(this);
}

// Binds at once, so a later setConversationIdValue has no effect. A null ui falls back to the
// overlay one.
ComposerState::ComposerState(ProviderContainer& container, qint64 conversationId, std::shared_ptr<ComposerUi> ui,
                             QObject* parent)
    : QObject(parent), _id(conversationId), _ui(std::move(ui)), _shared(std::make_shared<Shared>()) {
  if (!_ui) _ui = std::make_shared<OverlayComposerUi>(this);
  _init(container);
}

ComposerState::~ComposerState() { _dispose(); }

void ComposerState::setConversationIdValue(double id) {
  // Bound once, like the screen.
  const std::optional<qint64> conversationId = json::asId(id);
  if (_container || !conversationId) return;
  ProviderContainer* container = appContainer();
  if (!container) return;
  // Must be set before _init, which looks up its per-conversation providers by this id.
  _id = *conversationId;
  _init(*container);
  emit conversationChanged();
}

void ComposerState::setAttachAnchor(QQuickItem* item) {
  if (_attachAnchor == item) return;
  _attachAnchor = item;
  emit attachAnchorChanged();
}

void ComposerState::_init(ProviderContainer& container) {
  // A non-null container also marks the composer as bound: setConversationIdValue refuses a second
  // binding by it, and _dispose skips the draft work without it.
  _container = &container;
  _repository = container.readShared(conversationRepositoryProvider);
  _controller = container.readShared(messagesControllerProvider, _id);
  _header = container.readShared(conversationHeaderProvider, _id);
  _reply = container.readShared(replyToMessageProvider, _id);
  _editing = container.readShared(editingMessageProvider, _id);
  _membersQuery = container.readShared(membersProvider, _id);
  _picker = container.readShared(attachmentPickerProvider);
  _clock = container.read(composerClockProvider);
  _draftTimer = _clock.timers->createTimer();

  // The connections are made before refresh() at the end, so its fetched signal cannot be missed.
  // Focus is asked for when a reply is set, not when it is cleared.
  _connections << connect(_reply.get(), &MessageSelection::changed, this, [this] {
    emit modeChanged();
    if (_reply->isSet()) emit focusRequested();
  });
  _connections << connect(_editing.get(), &MessageSelection::changed, this, [this] { _onEditingChanged(); });
  // The signal's argument is ignored: once a fetch has ended, _tryRestoreDraft looks at the
  // header's value itself and does nothing when there is none.
  _connections << connect(_header.get(), &ConversationHeader::fetched, this, [this](bool) {
    _headerFresh = true;
    _tryRestoreDraft();
  });
  // A member removed or added meanwhile: the suggestions follow the list.
  _connections << connect(_membersQuery.get(), &MembersQuery::changed, this, [this] {
    // Before the first load there is nothing to follow: _loadMembers brings the list when a
    // mention first asks for it.
    if (!_members || !_membersQuery->items()) return;
    _members = *_membersQuery->items();
    _updateMentionCandidates();
  });
  // A composer opened while an edit is pending opens that edit.
  if (_editing->isSet()) _onEditingChanged();
  // The record is fetched afresh: a cached one may hold a draft since replaced.
  _header->refresh();
}

void ComposerState::_dispose() {
  // Cut first, so that no shared selection or query can call into a composer that is being torn
  // down.
  for (const auto& c : _connections) disconnect(c);
  _connections.clear();
  if (!_container) return;
  // The pending save is replaced by the final one below, which must not wait for a timer that dies
  // with the composer.
  if (_draftTimer) _draftTimer->cancel();
  // Closed before the draft to restore reached an untouched field: the
  // field's emptiness says nothing, so nothing is saved.
  const bool draftUnknown = !_headerFresh || _restorePending;
  const QString text = draftText().trimmed();
  _shared->disposed = true;
  // An edit by the user makes the field count even if the draft never arrived. Otherwise nothing
  // is written: a composer closed before the fetch ends, with "abc" as the held draft, leaves the
  // service alone and records "abc" as saved.
  if (draftUnknown && !_userEdited) {
    const std::optional<Conversation>& held = _header ? _header->value() : std::nullopt;
    _shared->savedAtDispose = held ? held->draft.value_or(QString()) : QString();
    return;
  }
  _shared->savedAtDispose = text;
  // An empty text is saved as well; that is how a draft the user deleted disappears from the
  // service.
  saveDraftQuietly(_repository, _id, text);
}

// An edit hides a reply without clearing it, so the reply shows again once the edit ends.
bool ComposerState::replying() const { return !editing() && _reply && _reply->isSet(); }

QString ComposerState::barTitle() const {
  if (editing()) return QStringLiteral("Редактирование");
  if (replying()) return composer::replyAuthor(*_reply->value());
  return {};
}

QString ComposerState::barText() const {
  if (editing() && _editing && _editing->value()) return _editing->value()->body.value_or(QString());
  if (replying()) return composer::replyLine(*_reply->value());
  return {};
}

QString ComposerState::hint() const {
  return editing() ? QStringLiteral("Изменить сообщение…") : QStringLiteral("Сообщение…");
}

QString ComposerState::action() const {
  // Checked before the edit mode, so a running request shows the spinner in both modes.
  if (_sending) return QStringLiteral("spinner");
  return editing() ? QStringLiteral("save") : QStringLiteral("send");
}

QString ComposerState::draftText() const { return editing() ? _aside : _text; }

// ---- the field

void ComposerState::changed(const QString& text, int caret, int selectionStart, int selectionEnd) {
  // After textSet the view may report the same value back, and that echo stops here. A moved caret
  // or selection goes on even with unchanged text, because the mention query depends on the caret.
  if (text == _text && caret == _caret && selectionStart == _selectionStart && selectionEnd == _selectionEnd) return;
  // Only a different text counts as the user's edit. A restored draft echoed by the view leaves
  // the flag alone, and _dispose relies on that.
  if (text != _text) _userEdited = true;
  _text = text;
  // Keeps the caret inside the text: 7 in "abc" becomes 3. The mention code cuts the text at this
  // position.
  _caret = std::clamp(caret, 0, int(text.size()));
  _selectionStart = selectionStart;
  _selectionEnd = selectionEnd;
  _onChanged();
}

void ComposerState::_setText(const QString& given, int caret) {
  // A draft or a message to edit from the service is held to what the field
  // takes, as a paste is.
  const QString text = InputBound::leftCharacters(given, composer::kMaxBodyCharacters);
  _text = text;
  _caret = std::clamp(caret, 0, int(text.size()));
  _selectionStart = _selectionEnd = _caret;
  // Emitted once text, caret and selection agree, because a slot can read them or call changed()
  // before this returns.
  emit textSet();
  _onChanged();
}

void ComposerState::_onChanged() {
  // Text made of spaces counts as empty, in line with the trimmed text that the send methods
  // check. canSend depends on this value, hence both signals.
  const bool has = !_text.trimmed().isEmpty();
  if (has != _hasText) {
    _hasText = has;
    emit hasTextChanged();
    emit actionChanged();
  }
  _notifyTyping();
  _scheduleDraftSave();
  _updateMentionCandidates();
  // A draft that found the field occupied gets another chance here, as soon as the field is empty
  // again.
  _tryRestoreDraft();
}

void ComposerState::_notifyTyping() {
  if (!_repository) return;
  const std::chrono::microseconds now = _clock.now();
  // The first change sends a notice at once; later ones are dropped until the interval since the
  // last notice sent has passed. Dropped changes do not move _lastTyping, so steady typing still
  // sends one per interval.
  if (_lastTyping && now - *_lastTyping < std::chrono::microseconds(composer::kTypingIntervalUs)) return;
  _lastTyping = now;
  typingQuietly(_repository, _id);
}

void ComposerState::_scheduleDraftSave() {
  if (!_draftTimer) return;
  QPointer<ComposerState> self(this);
  _draftTimer->start(std::chrono::milliseconds(composer::kDraftDelayMs), [self] {
    // The text is read when the timer fires, not when it was started, so the latest state is
    // saved. draftText() keeps the body of a message being edited out of the draft.
    if (self) self->_saveDraftNow(self->draftText().trimmed());
  });
}

void ComposerState::_saveDraftNow(const QString& text) {
  if (_draftTimer) _draftTimer->cancel();
  if (_repository) saveDraftQuietly(_repository, _id, text);
}

void ComposerState::_tryRestoreDraft() {
  // Restoring happens at most once per composer, so a draft the user has deleted does not come
  // back. The flag is set further down, only when there is a draft and room for it.
  if (_draftRestored || !_headerFresh || !_header || !_header->value()) return;
  const QString draft = _header->value()->draft.value_or(QString());
  if (draft.trimmed().isEmpty()) return;
  if (!draftText().isEmpty()) return;
  _draftRestored = true;
  // Until the callback runs the field is empty although a draft exists; _dispose reads this flag
  // so as not to save that emptiness.
  _restorePending = true;
  // After the current frame, and only into a field that is still empty.
  QPointer<ComposerState> self(this);
  QTimer::singleShot(0, this, [self, draft] {
    if (!self) return;
    self->_restorePending = false;
    // An edit may have begun since the call was queued. The draft then goes to _aside and appears
    // in the field when the edit ends.
    if (self->editing()) {
      if (self->_aside.isEmpty()) self->_aside = draft;
    } else if (self->_text.isEmpty()) {
      self->_setText(draft, int(draft.size()));
    }
  });
}

// ---- mentions

void ComposerState::_updateMentionCandidates() {
  // With a range selected there is no single caret to complete at, so the current suggestions stay
  // as they are.
  if (_selectionStart != _selectionEnd) return;
  // Only the text left of the caret is examined, so a mention in the middle of the text can be
  // completed too.
  const std::optional<composer::MentionMatch> match = composer::mentionQuery(_text.left(_caret));
  if (!match) {
    if (_candidates.count() > 0) _candidates.set({});
    return;
  }
  // Members are fetched when a mention is first typed. One fetch runs at a time, and _loadMembers
  // calls this method again when it ends.
  if (!_members) {
    if (!_membersLoading) _loadMembers();
    return;
  }
  _candidates.set(composer::mentionCandidates(*_members, match->query));
}

QCoro::Task<void> ComposerState::_loadMembers() {
  // QCoro starts a task immediately, so the flag is already set when the call returns and the next
  // keystroke does not start a second fetch.
  _membersLoading = true;
  QPointer<ComposerState> self(this);
  std::shared_ptr<MembersQuery> query = _membersQuery;
  QList<ConversationMember> members;
  try {
    if (query) members = co_await query->fetch();
  } catch (...) {
    // No suggestions for the rest of the composer's life.
  }
  if (!self) co_return;
  self->_membersLoading = false;
  // Assigned after a failure too: a present but empty list stops further fetches, while a later
  // change of the members query can still fill it.
  self->_members = members;
  // For the text as it is now.
  self->_updateMentionCandidates();
}

void ComposerState::applyMention(int index) {
  if (index < 0 || index >= _candidates.count()) return;
  const ConversationMember member = _candidates.rows()[index];
  const std::optional<composer::Edit> edit = composer::applyMention(_text, _caret, member.user.username);
  // No edit means the mention cannot be applied to this text; the field and the suggestions stay
  // unchanged.
  if (!edit) return;
  _candidates.set({});
  _setText(edit->text, edit->caret);
  emit focusRequested();
}

// ---- keys

bool ComposerState::handleKey(int key, int modifiers) {
  switch (composer::keyAction(key, Qt::KeyboardModifiers(modifiers), editing())) {
    case composer::KeyAction::Field: return false;
    case composer::KeyAction::Send: send(); return true;
    case composer::KeyAction::SubmitEdit: submitEdit(); return true;
  }
  return false;
}

// ---- sending

void ComposerState::_setSending(bool sending) {
  if (_sending == sending) return;
  _sending = sending;
  emit sendingChanged();
  emit actionChanged();
}

void ComposerState::_putBack(const QString& text) {
  // Returns early so that an empty text does not move the caret or cause another draft save.
  if (text.isEmpty()) return;
  // Text typed while the request ran is kept, with the returned text placed in front of it.
  const composer::Edit edit = composer::restoreBefore(text, _text);
  _setText(edit.text, edit.caret);
}

void ComposerState::_takeText() {
  // Has to come before the cancel below: _setText goes through _onChanged, which starts the draft
  // timer again.
  _setText(QString(), 0);
  // The draft goes with the send: no save of the typed text may land after
  // it, and the list must not show the sent text as a draft.
  if (_draftTimer) _draftTimer->cancel();
  clearDraftForSend(_repository, QPointer<QObject>(this), _container, _id);
}

// The returned task is dropped on purpose; a QCoro task starts at once and runs on without its
// handle.
void ComposerState::send() { sendNow(); }

QCoro::Task<void> ComposerState::sendNow() {
  const QString trimmed = _text.trimmed();
  // A second call during a send ends here, so a double key press sends one message.
  if (trimmed.isEmpty() || _sending || !_controller) co_return;
  // The reply is read before the await, because the selection can change or be cleared while the
  // message is on its way.
  std::optional<qint64> parentId;
  std::optional<QString> quote;
  if (_reply && _reply->value()) {
    parentId = _reply->value()->id;
    quote = composer::quoteFor(*_reply->value());
  }
  QPointer<ComposerState> self(this);
  // These copies serve the code after the await, where the members can no longer be reached if the
  // composer is gone.
  std::shared_ptr<MessagesController> controller = _controller;
  std::shared_ptr<ConversationRepository> repository = _repository;
  std::shared_ptr<Shared> shared = _shared;
  const qint64 id = _id;
  _setSending(true);
  _takeText();
  // The error is carried out of the handler so that success and failure both pass the check that
  // the composer still exists.
  std::exception_ptr error;
  try {
    co_await controller->send(trimmed, parentId, quote);
  } catch (...) {
    error = std::current_exception();
  }
  if (!self) {
    // Suppose "Hi" is being sent, "yo" is typed and the composer closes, saving "yo". If the send
    // then fails, the draft becomes "Hi" placed before "yo". After a success there is nothing to
    // rescue.
    if (error) saveOrphanedText(repository, id, trimmed, shared->savedAtDispose);
    co_return;
  }
  if (!error) {
    // Done on success only: after a failure the reply stays selected, so a second attempt answers
    // the same message.
    self->cancelReply();
    // Repeated here because clearDraftForSend leaves the list's copy in place when its own save
    // fails.
    if (self->_container) self->_container->read(chatsControllerProvider).clearDraftLocally(id);
    emit self->sent();
  } else {
    // Back in the field, and so back in the draft once the save timer runs.
    self->_putBack(trimmed);
    printSendError(error);
    self->_ui->showSnack(composer::sendErrorText(error));
  }
  self->_setSending(false);
  emit self->focusRequested();
}

void ComposerState::submitEdit() { submitEditNow(); }

QCoro::Task<void> ComposerState::submitEditNow() {
  const QString trimmed = _text.trimmed();
  // Without an open edit this does nothing, and neither does a blank text, so an edit cannot empty
  // a message.
  if (!_editingId || trimmed.isEmpty() || _sending || !_controller) co_return;
  // Copied because the selection may move to another message during the await.
  const qint64 messageId = *_editingId;
  QPointer<ComposerState> self(this);
  std::shared_ptr<MessagesController> controller = _controller;
  _setSending(true);
  std::exception_ptr error;
  try {
    co_await controller->editMessage(messageId, trimmed);
  } catch (...) {
    error = std::current_exception();
  }
  if (!self) co_return;
  // Success leaves edit mode and brings the typed text back; a failure keeps the edit open with
  // the changed text, ready for another attempt.
  if (!error) self->cancelEdit();
  else self->_ui->showSnack(ApiException::messageOf(error, editFailedText()));
  self->_setSending(false);
}

// Goes through the shared selection, whose changed signal runs _onEditingChanged. The second
// branch covers a composer still in edit mode although the selection is already empty.
void ComposerState::cancelEdit() {
  // The selection's change puts the typed text back.
  if (_editing && _editing->isSet()) _editing->set(std::nullopt);
  else if (_editingId) _onEditingChanged();
}

void ComposerState::cancelReply() {
  if (_reply && _reply->isSet()) _reply->set(std::nullopt);
}

void ComposerState::_onEditingChanged() {
  const std::optional<Message>& m = _editing->value();
  if (m) {
    // Stored only on entering edit mode. With "abc" typed, editing message 5 and then message 7
    // keeps "abc"; without the check the body of message 5 would replace it.
    if (!_editingId) _aside = _text;
    // Set before the signals and _setText: editing() reads it, and the draft save must already
    // take its text from _aside.
    _editingId = m->id;
    emit modeChanged();
    emit actionChanged();
    const QString body = m->body.value_or(QString());
    _setText(body, int(body.size()));
    emit focusRequested();
    return;
  }
  // A cleared selection without a running edit leaves the field alone.
  if (!_editingId) return;
  // Reset before _setText, so that the draft is again taken from the field.
  _editingId.reset();
  const QString typed = _aside;
  _aside.clear();
  emit modeChanged();
  emit actionChanged();
  _setText(typed, int(typed.size()));
}

// ---- attach menu

void ComposerState::openAttachMenu() { openAttachMenuNow(); }

QCoro::Task<void> ComposerState::openAttachMenuNow() {
  QPointer<ComposerState> self(this);
  // Keeps the ui alive across the await even if the composer is destroyed meanwhile.
  std::shared_ptr<ComposerUi> ui = _ui;
  emit focusDropRequested();
  QString choice;
  try {
    choice = co_await ui->chooseAttachSource();
  } catch (...) {
  }
  if (!self || choice.isEmpty()) co_return;
  co_await self->attach(choice);
}

QCoro::Task<void> ComposerState::attach(QString source) {
  QPointer<ComposerState> self(this);
  const std::optional<composer::AttachSource> kind = composer::attachSourceFromKey(source);
  // An unknown key, or a composer not yet bound, does nothing.
  if (!kind || !_picker) co_return;
  if (*kind == composer::AttachSource::Poll) {
    // The sheet belongs to the view; its result comes back through submitPoll.
    emit pollSheetRequested();
    co_return;
  }
  if (*kind == composer::AttachSource::Contact) {
    co_await _sendContact();
    co_return;
  }
  std::shared_ptr<AttachmentPicker> picker = _picker;
  QList<PickedAttachment> files;
  try {
    if (*kind == composer::AttachSource::Gallery || *kind == composer::AttachSource::Camera)
      files = co_await picker->pickImage();
    else if (*kind == composer::AttachSource::Video || *kind == composer::AttachSource::VideoNote)
      files = co_await picker->pickVideo();
    else
      files = co_await picker->pickFiles();
  } catch (...) {
    co_return;
  }
  if (!self || files.isEmpty()) co_return;
  // Read after the picker has closed, so text entered while it was open is part of the caption.
  // Cancelling the picker returned earlier and left the field untouched.
  const QString caption = self->_text.trimmed();
  // The caption leaves the field and the draft as a typed message does.
  if (caption.isEmpty()) self->_setText(QString(), 0);
  else self->_takeText();
  co_await self->_sendFiles(files, caption);
}

QCoro::Task<void> ComposerState::_sendFiles(QList<PickedAttachment> files, QString caption) {
  // Another send may have started while the picker was open. The caller has already emptied the
  // field, so the caption goes back; the files are not kept.
  if (_sending || !_controller) {
    _putBack(caption);
    co_return;
  }
  QPointer<ComposerState> self(this);
  std::shared_ptr<MessagesController> controller = _controller;
  std::shared_ptr<ConversationRepository> repository = _repository;
  std::shared_ptr<Shared> shared = _shared;
  const qint64 id = _id;
  _setSending(true);
  std::exception_ptr error;
  try {
    co_await controller->sendAttachments(files, captionOf(caption));
  } catch (...) {
    error = std::current_exception();
  }
  if (!self) {
    if (error && !caption.isEmpty()) saveOrphanedText(repository, id, caption, shared->savedAtDispose);
    co_return;
  }
  // Reset before the snack bar appears, because its retry action does nothing while _sending is
  // set.
  self->_setSending(false);
  if (!error) {
    if (!caption.isEmpty() && self->_container)
      self->_container->read(chatsControllerProvider).clearDraftLocally(id);
    emit self->sent();
    co_return;
  }
  self->_putBack(caption);
  // Retry sends the same files and caption; the caption leaves the field
  // again when it still stands there as it was put back.
  const QString shown = self->_text;
  self->_ui->showSnackWithAction(composer::sendErrorText(error), retryLabel(), [self, files, caption, shown] {
    if (!self || self->_sending) return;
    if (!caption.isEmpty() && self->_text == shown) {
      // Removes the caption and one line break after it: "cat\ndog" with the caption "cat" leaves
      // "dog", and "cat" alone leaves an empty field. A field changed since then is not touched,
      // yet the caption is still sent.
      const QString rest = shown.mid(caption.size()).startsWith(QLatin1Char('\n')) ? shown.mid(caption.size() + 1)
                                                                                   : shown.mid(caption.size());
      self->_setText(rest, int(rest.size()));
    }
    self->_sendFiles(files, caption);
  });
}

QCoro::Task<void> ComposerState::_sendContact() {
  QPointer<ComposerState> self(this);
  std::shared_ptr<ComposerUi> ui = _ui;
  User user;
  try {
    user = co_await ui->pickContact();
  } catch (...) {
  }
  // The sending flag is checked after the sheet closes, since a message may have been sent while
  // it was open. An id of 0 means no contact was chosen.
  if (!self || user.id <= 0 || self->_sending || !self->_controller) co_return;
  std::shared_ptr<MessagesController> controller = self->_controller;
  self->_setSending(true);
  std::exception_ptr error;
  try {
    // The field is not involved, so a failure has no text to put back.
    co_await controller->sendContact(user.id);
  } catch (...) {
    error = std::current_exception();
  }
  if (!self) co_return;
  if (error) self->_ui->showSnack(ApiException::messageOf(error, contactFailedText()));
  else emit self->sent();
  self->_setSending(false);
}

void ComposerState::openStickers() {
  emit focusDropRequested();
  emit stickerSheetRequested();
}

void ComposerState::submitPoll(const QString& question, const QStringList& options, bool allowsMultiple, bool isQuiz,
                               const QVariant& correctOption) {
  if (!_controller) return;
  // The lambda captures nothing and takes everything as parameters. Those are copied into the
  // coroutine's frame, whereas captures would die with the temporary lambda at the first
  // suspension.
  [](QPointer<ComposerState> self, std::shared_ptr<MessagesController> controller, QString question,
     QStringList options, bool allowsMultiple, bool isQuiz, std::optional<int> correct) -> QCoro::Task<void> {
    bool failed = false;
    try {
      co_await controller->createPoll(question, options, allowsMultiple, isQuiz, correct);
    } catch (...) {
      failed = true;
    }
    if (failed && self) self->_ui->showSnack(pollFailedText());
  }(QPointer<ComposerState>(this), _controller, question, options, allowsMultiple, isQuiz, optionalInt(correctOption));
}

// ---- contact picker

ContactPickerState::ContactPickerState(QObject* parent) : KeyedRowsModel(parent) {
  // Without an application container there is no timer or repository, and queryChanged then just
  // stores the text.
  if (ProviderContainer* container = appContainer()) _init(*container);
}

ContactPickerState::ContactPickerState(ProviderContainer& container, QObject* parent) : KeyedRowsModel(parent) {
  _init(container);
}

ContactPickerState::~ContactPickerState() {
  if (_timer) _timer->cancel();
}

void ContactPickerState::_init(ProviderContainer& container) {
  _search_repo = container.readShared(searchRepositoryProvider);
  _timers = container.read(composerClockProvider).timers;
  _timer = _timers->createTimer();
}

int ContactPickerState::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(_users.size()); }

QVariant ContactPickerState::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= _users.size()) return {};
  const User& u = _users[index.row()];
  switch (role) {
    case UserIdRole: return double(u.id);
    case NameRole: return u.name;
    case SubtitleRole:
      return u.username && !u.username->isEmpty() ? QLatin1Char('@') + *u.username : QString();
    case InitialRole: return u.initials();
    case AvatarUrlRole: return u.avatarUrl.value_or(QString());
    default: return {};
  }
}

QHash<int, QByteArray> ContactPickerState::roleNames() const {
  return {{UserIdRole, "userId"},
          {NameRole, "name"},
          {SubtitleRole, "subtitle"},
          {InitialRole, "initial"},
          {AvatarUrlRole, "avatarUrl"}};
}

QVariant ContactPickerState::userAt(int index) const {
  if (index < 0 || index >= _users.size()) return {};
  // Wrapped as a plain User, the type that pickContact checks for.
  return QVariant::fromValue(_users[index]);
}

void ContactPickerState::queryChanged(const QString& text) {
  _query = text;
  if (!_timer) return;
  QPointer<ContactPickerState> self(this);
  _timer->start(std::chrono::milliseconds(composer::kContactSearchDelayMs), [self] {
    if (!self) return;
    const QString q = self->_query.trimmed();
    // Raised for short texts as well. If a search is running and the text is cut below the
    // minimum, the list is emptied and the late answer, carrying the older number, cannot fill it
    // again.
    ++self->_generation;
    if (q.size() < composer::kContactMinLength) {
      self->_setUsers({});
      return;
    }
    self->_search(q);
  });
}

QCoro::Task<void> ContactPickerState::_search(QString query) {
  QPointer<ContactPickerState> self(this);
  // Read before the first suspension, so it is the number the timer callback has just assigned to
  // this query.
  const quint64 generation = _generation;
  std::shared_ptr<SearchRepository> repository = _search_repo;
  if (!repository) co_return;
  std::optional<SearchResults> results;
  try {
    results = co_await repository->search(query);
  } catch (...) {
    // A failed search changes nothing.
  }
  // An answer is used only if no newer query has started. After a failure the previous rows stay.
  if (!self || !results || generation != self->_generation) co_return;
  self->_setUsers(results->users);
}

void ContactPickerState::_setUsers(const QList<User>& next) {
  // Taken before syncRows alters _users in place, to find out whether the number of rows changed.
  const int before = count();
  syncRows(_users, next, [](const User& u) { return u.id; }, [](const User&, const User&) { return true; });
  if (before != count()) emit countChanged();
}

}  // namespace zelvo
