/*
 * Holds the editable state of a group's or channel's settings page and sends its changes. Setting
 * the id finds the conversation's record, at once or through _load(), and init() copies it into
 * the fields. The switches and drop-downs change local values that wait for save(), while a photo
 * change or removal goes out at once. The request coroutines copy the dependencies and the id
 * before their first await, so a finished request still updates the shared record and the chat
 * list after the page has gone. The page's own fields are then reached through a guarded pointer.
 */
#include "features/conversation/presentation/settings/conversation_settings_state.h"

#include <QPointer>
#include <algorithm>
#include <limits>

#include "core/media/photo_picker.h"
#include "core/providers/app_container.h"
#include "features/conversation/application/conversation_queries.h"

namespace zelvo {

// The 0 entry has to stay first: indexOf() falls back to position 0 and secondsAt() to 0 seconds,
// and both must mean "off".
const QList<SecondsChoice>& ConversationSettingsState::slowModeChoices() {
  static const QList<SecondsChoice> choices{{0, "Выключен"},  {10, "10 секунд"}, {30, "30 секунд"},
                                            {60, "1 минута"}, {300, "5 минут"},  {900, "15 минут"}};
  return choices;
}

const QList<SecondsChoice>& ConversationSettingsState::autoDeleteChoices() {
  static const QList<SecondsChoice> choices{{0, "Выключено"}, {3600, "1 час"}, {86400, "1 день"}, {604800, "1 неделя"}};
  return choices;
}

// A value outside the table is shown as the first entry but is not changed. With 45 seconds of
// slow mode held, the index is 0, yet save() still sends 45 until an entry is chosen.
int ConversationSettingsState::indexOf(const QList<SecondsChoice>& choices, int seconds) {
  for (int i = 0; i < choices.size(); ++i)
    if (choices.at(i).seconds == seconds) return i;
  return 0;
}

namespace {

QStringList labelsOf(const QList<SecondsChoice>& choices) {
  QStringList out;
  for (const SecondsChoice& c : choices) out << QString::fromUtf8(c.label);
  return out;
}

// For the six slow mode entries, index 5 gives 900, while 6 or -1 gives 0.
int secondsAt(const QList<SecondsChoice>& choices, int index) {
  return index >= 0 && index < choices.size() ? choices.at(index).seconds : 0;
}

// Seconds as the service holds them, kept within an int (a wild value is sent back as held).
int heldSeconds(const std::optional<qint64>& value) {
  // A missing or negative value counts as off. The limit is applied in 64 bits, before the cast,
  // so 3000000000 becomes 2147483647 instead of wrapping.
  if (!value || *value < 0) return 0;
  return int(std::min<qint64>(*value, std::numeric_limits<int>::max()));
}

}  // namespace

ConversationSettingsState::ConversationSettingsState(QObject* parent) : PageBoundState(parent) {}

// Starts out loaded, so a later setConversationIdValue() does nothing.
ConversationSettingsState::ConversationSettingsState(Deps deps, const Conversation& conversation, QObject* parent)
    : PageBoundState(parent), _deps(std::move(deps)) {
  init(conversation);
}

void ConversationSettingsState::setConversationIdValue(double id) {
  // Once a record is loaded the id is fixed. Repeating the pending id is ignored too, so it cannot
  // start a second load.
  if (_conversation || qint64(id) <= 0 || qint64(id) == _pendingId) return;
  _pendingId = qint64(id);
  ProviderContainer* container = appContainer();
  if (!container) return;
  ProviderContainer& c = *container;
  _deps.page = GroupPageDeps::from(c);
  _deps.photos = c.readShared(photoPickerProvider);
  _deps.header = c.readShared(conversationHeaderProvider, _pendingId);
  // A record already held fills the page before this call returns; otherwise the page stays
  // unloaded until _load() gets one.
  if (_deps.header->value()) init(*_deps.header->value());
  else _load(_deps.header);
}

// The header comes in by value, so the coroutine keeps it alive while waiting even if the page is
// destroyed.
QCoro::Task<void> ConversationSettingsState::_load(std::shared_ptr<ConversationHeader> header) {
  QPointer<ConversationSettingsState> self(this);
  try {
    const Conversation c = co_await header->get();
    // init() overwrites the switches and choices, so it is skipped when a record has arrived in
    // the meantime.
    if (self && !self->closed() && !self->_conversation) self->init(c);
  } catch (...) {
    // The info screen that opens this page has the record already; a page
    // opened without one stays empty rather than guess.
  }
}

// The signals come after all the assignments, so a binding that runs on the first one already
// reads the new values of the others.
void ConversationSettingsState::init(const Conversation& c) {
  _conversation = c;
  _heldDescription = c.description.value_or(QString());
  _heldSlug = c.slug.value_or(QString());
  // An empty address is stored as no photo; the reply to an upload is treated the same way.
  _avatarUrl = c.avatarUrl && !c.avatarUrl->isEmpty() ? c.avatarUrl : std::nullopt;
  _isPublic = c.isPublic;
  _isForum = c.isForum;
  _slowMode = heldSeconds(c.slowModeSeconds);
  _autoDelete = heldSeconds(c.autoDeleteSeconds);
  emit loadedChanged();
  emit avatarChanged();
  emit switchesChanged();
  emit choicesChanged();
}

QString ConversationSettingsState::title() const {
  if (!_conversation) return {};
  return _conversation->isChannel() ? QStringLiteral("Настройки канала") : QStringLiteral("Настройки группы");
}

QString ConversationSettingsState::savedText() { return QStringLiteral("Настройки сохранены"); }
QString ConversationSettingsState::saveFailedText() { return QStringLiteral("Не удалось сохранить"); }
QString ConversationSettingsState::uploadFailedText() { return QStringLiteral("Не удалось загрузить"); }
QString ConversationSettingsState::removeFailedText() { return QStringLiteral("Не удалось удалить"); }

QStringList ConversationSettingsState::slowModeLabels() const { return labelsOf(slowModeChoices()); }
QStringList ConversationSettingsState::autoDeleteLabels() const { return labelsOf(autoDeleteChoices()); }

// Writing the value already held sends no signal, so a switch that writes back what it was just
// given starts no further round. The new value stays local until save().
void ConversationSettingsState::setPublic(bool on) {
  if (_isPublic == on) return;
  _isPublic = on;
  emit switchesChanged();
}

void ConversationSettingsState::setForum(bool on) {
  if (_isForum == on) return;
  _isForum = on;
  emit switchesChanged();
}

// The signal goes out even if the shown index stays the same. With 45 seconds held, entry 0 is
// already shown, and choosing it turns 45 into 0.
void ConversationSettingsState::chooseSlowMode(int index) {
  _slowMode = secondsAt(slowModeChoices(), index);
  emit choicesChanged();
}

void ConversationSettingsState::chooseAutoDelete(int index) {
  _autoDelete = secondsAt(autoDeleteChoices(), index);
  emit choicesChanged();
}

// Reads the failure of the last save; without one, or with no error for this field, the text is
// empty.
QString ConversationSettingsState::fieldError(const QString& field) const {
  return _failure ? _failure->errorFor(field).value_or(QString()) : QString();
}

void ConversationSettingsState::setBusy(bool busy) {
  if (_busy == busy) return;
  _busy = busy;
  emit busyChanged();
}

// Builds the request from the field texts and the held switches and choices, without changing any
// state. The name is set in each case, trimmed.
ConversationSettingsChange ConversationSettingsState::changeFor(const QString& name, const QString& description,
                                                                const QString& slug) const {
  ConversationSettingsChange change;
  change.name = name.trimmed();
  // An emptied field removes what was held ("" sent); one that stayed empty
  // leaves the service's value alone (no key).
  const QString d = description.trimmed();
  // With "abc" held, a field of blanks trims to "" and is sent as "", which removes the text. With
  // nothing held, the same field leaves the key out.
  if (!d.isEmpty() || !_heldDescription.isEmpty()) change.description = d;
  const QString s = slug.trimmed();
  if (!s.isEmpty() || !_heldSlug.isEmpty()) change.slug = s;
  // A channel's change carries no public flag, and the forum flag goes along for a group alone.
  if (!isChannel()) change.isPublic = _isPublic;
  if (isGroup()) change.isForum = _isForum;
  change.slowModeSeconds = _slowMode;
  change.autoDeleteSeconds = _autoDelete;
  return change;
}

void ConversationSettingsState::save(const QString& name, const QString& description, const QString& slug) {
  // The busy check lets one save run at a time. _save() reads _conversation without checking it,
  // so the check here is its precondition.
  if (_busy || closed() || !_conversation || !_deps.page.groups) return;
  // Busy is set before _save() is called, because a QCoro task runs at once up to its first
  // suspension and may even finish there.
  setBusy(true);
  if (_failure) {
    _failure.reset();
    emit errorChanged();
  }
  _save(changeFor(name, description, slug));
}

QCoro::Task<void> ConversationSettingsState::_save(ConversationSettingsChange change) {
  QPointer<ConversationSettingsState> self(this);
  // Taken before the await: members must not be read afterwards, when the page may be gone.
  const Deps deps = _deps;
  const qint64 id = _conversation->id;
  bool ok = false;
  try {
    const Conversation saved = co_await deps.page.groups->updateConversation(id, change);
    // Tells that the service took the change, whatever the local steps below do.
    ok = true;
    if (deps.header) deps.header->setValue(saved);
    if (deps.page.refreshChats) deps.page.refreshChats();
    if (deps.page.snack) deps.page.snack(savedText());
    // What is held now decides whether an emptied field removes something.
    if (self && !self->closed()) {
      self->_heldDescription = saved.description.value_or(QString());
      self->_heldSlug = saved.slug.value_or(QString());
    }
  } catch (const ApiException& e) {
    const bool shown = self && !self->closed();
    const bool onFields = e.errorFor(QStringLiteral("name")) || e.errorFor(QStringLiteral("description")) ||
                          e.errorFor(QStringLiteral("slug"));
    if (shown) {
      self->_failure = e;
      emit self->errorChanged();
    }
    // An error on one of the three fields is shown beside that field, so an open page gets no
    // snack for it. Other errors, or a page that is gone, get the message as a snack.
    if ((!onFields || !shown) && deps.page.snack) deps.page.snack(e.message());
  } catch (...) {
    if (deps.page.snack) deps.page.snack(saveFailedText());
  }
  if (!self) co_return;
  if (!self->closed()) self->setBusy(false);
  // Sent for a closed page too, as long as the object still exists.
  emit self->saveDone(ok);
}

void ConversationSettingsState::changeAvatar() {
  if (closed() || !_conversation || !_deps.page.groups) return;
  _changeAvatar();
}

QCoro::Task<void> ConversationSettingsState::_changeAvatar() {
  QPointer<ConversationSettingsState> self(this);
  const Deps deps = _deps;
  const qint64 id = _conversation->id;
  bool ok = false;
  try {
    std::optional<PickedPhoto> photo;
    if (deps.photos) photo = co_await deps.photos->pick(kPhotoQuality, kPhotoMaxWidth);
    // Cancelling the picker, having no picker or leaving the page while picking ends here without
    // a message, and nothing is uploaded. Once the upload has begun, leaving no longer stops it.
    if (!photo || !self || self->closed()) {
      if (self) emit self->avatarDone(false);
      co_return;
    }
    const Conversation saved = co_await deps.page.groups->uploadAvatar(id, photo->bytes, photo->name);
    ok = true;
    if (deps.header) deps.header->setValue(saved);
    if (deps.page.refreshChats) deps.page.refreshChats();
    if (self && !self->closed()) {
      self->_avatarUrl = saved.avatarUrl && !saved.avatarUrl->isEmpty() ? saved.avatarUrl : std::nullopt;
      emit self->avatarChanged();
    }
  } catch (const ApiException& e) {
    if (deps.page.snack) deps.page.snack(e.message());
  } catch (...) {
    if (deps.page.snack) deps.page.snack(uploadFailedText());
  }
  if (self) emit self->avatarDone(ok);
}

void ConversationSettingsState::removeAvatar() {
  if (closed() || !_conversation || !_deps.page.groups) return;
  _removeAvatar();
}

// Works like the upload, but each failure shows the same fixed text, even when the service sent
// its own message.
QCoro::Task<void> ConversationSettingsState::_removeAvatar() {
  QPointer<ConversationSettingsState> self(this);
  const Deps deps = _deps;
  const qint64 id = _conversation->id;
  bool ok = false;
  try {
    const Conversation saved = co_await deps.page.groups->removeAvatar(id);
    ok = true;
    if (deps.header) deps.header->setValue(saved);
    if (deps.page.refreshChats) deps.page.refreshChats();
    if (self && !self->closed()) {
      // Cleared without looking at the address in the reply.
      self->_avatarUrl.reset();
      emit self->avatarChanged();
    }
  } catch (...) {
    if (deps.page.snack) deps.page.snack(removeFailedText());
  }
  if (self) emit self->avatarDone(ok);
}

}  // namespace zelvo
