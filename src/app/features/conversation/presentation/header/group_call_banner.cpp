/*
 * Decides when a running group call is offered for joining and prepares the banner's count,
 * avatars and width. GroupCallBannerState follows the conversation header first, and once that
 * shows a group, watchCall adds the roster and the call controller. A change in any of them is
 * passed on as changed, and the getters recompute from the held objects. attach() drops the
 * earlier subscriptions before following another id.
 */
#include "features/conversation/presentation/header/group_call_banner.h"

#include "core/models/json_fields.h"
#include "core/providers/app_container.h"
#include "core/util/initials.h"
#include "core/util/russian_plural.h"
#include "features/calls/application/group/group_call_controller.h"
#include "features/calls/data/group_call_roster.h"
#include "features/conversation/application/conversation_queries.h"

namespace zelvo {

namespace group_call_banner {

// Any call of one's own hides the banner, even one in a different conversation.
bool shows(const std::optional<Conversation>& c, const QList<GroupCallPeer>& peers,
           std::optional<qint64> myCallConversation) {
  return c && c->type == QLatin1String("group") && !peers.isEmpty() && !myCallConversation;
}

QString participantsText(qint64 count) {
  return countedNoun(count, QStringLiteral("участник"), QStringLiteral("участника"), QStringLiteral("участников"));
}

// Gives 26 for one peer, 1 * 18 + 26 = 44 for two and 80 for four, and stays at 80 beyond that.
// The large counts leave before the cast, so it cannot overflow.
int avatarsWidth(qint64 count) {
  if (count <= 0) return 0;
  if (count > 4) return 4 * 18 + 26;
  return int(count - 1) * 18 + 26;
}

QVariantList avatars(const QList<GroupCallPeer>& peers) {
  QVariantList out;
  // The limit of 4 is repeated in avatarsWidth and extra(), so all three have to change together.
  for (qsizetype i = 0; i < peers.size() && i < 4; ++i) {
    QVariantMap m;
    m.insert(QStringLiteral("id"), double(peers[i].id));
    m.insert(QStringLiteral("initials"), initials::of(peers[i].name));
    m.insert(QStringLiteral("avatarUrl"), peers[i].avatar.value_or(QString()));
    out.append(m);
  }
  return out;
}

}  // namespace group_call_banner

GroupCallBannerState::GroupCallBannerState(QObject* parent) : QObject(parent) {}

GroupCallBannerState::GroupCallBannerState(ProviderContainer& container, qint64 conversationId, QObject* parent)
    : QObject(parent), _container(&container), _id(conversationId) {
  attach();
}

GroupCallBannerState::~GroupCallBannerState() {
  // Disconnects while the members still exist; the QObject base would do so only after they are
  // destroyed, and a signal in between would reach a half-destroyed object.
  for (const auto& c : _connections) QObject::disconnect(c);
}

void GroupCallBannerState::setConversationIdValue(double value) {
  const std::optional<qint64> id = json::asId(value);
  if (!id || *id == _id) return;
  _id = *id;
  ProviderContainer* container = appContainer();
  _container = container;
  attach();
}

void GroupCallBannerState::attach() {
  for (const auto& c : _connections) QObject::disconnect(c);
  _connections.clear();
  // watchCall returns early while a roster is held, so it must be cleared here for the new id to
  // get its own.
  _roster.reset();
  _calls.reset();
  if (!_container) return;
  _header = _container->readShared(conversationHeaderProvider, _id);
  _connections.append(connect(_header.get(), &ConversationHeader::changed, this, [this] {
    watchCall();
    emit changed();
  }));
  // The header may already hold its value, in which case waiting for its next change would leave
  // the roster unwatched.
  watchCall();
  emit changed();
}

// Only a known group loads its roster.
void GroupCallBannerState::watchCall() {
  // Runs on each header change, and the roster test keeps it from connecting twice.
  if (_roster || !_header || !_header->value() || _header->value()->type != QLatin1String("group")) return;
  _roster = _container->readShared(groupCallRosterProvider, _id);
  _calls = _container->readShared(groupCallControllerProvider);
  _connections.append(connect(_roster.get(), &GroupCallRoster::changed, this, &GroupCallBannerState::changed));
  _connections.append(connect(_calls.get(), &GroupCallController::changed, this, &GroupCallBannerState::changed));
}

QList<GroupCallPeer> GroupCallBannerState::peers() const {
  // A roster that is loading or failed counts as having no peers, which keeps the banner hidden.
  if (!_roster || _roster->status() != GroupCallRoster::Status::Data) return {};
  return _roster->peers();
}

bool GroupCallBannerState::shown() const {
  if (!_header || !_calls) return false;
  return group_call_banner::shows(_header->value(), peers(), _calls->conversationId());
}

QString GroupCallBannerState::countText() const { return group_call_banner::participantsText(peers().size()); }
QVariantList GroupCallBannerState::avatars() const { return group_call_banner::avatars(peers()); }
// Seven peers give 3 beyond the avatars drawn; three peers would give -1 and are held at 0.
int GroupCallBannerState::extra() const { return qMax(0, int(peers().size()) - 4); }
int GroupCallBannerState::avatarsWidth() const { return group_call_banner::avatarsWidth(peers().size()); }

void GroupCallBannerState::join() {
  if (!_header || !_header->value() || !_calls) return;
  _calls->join(_id, _header->value()->name);
}

}  // namespace zelvo
