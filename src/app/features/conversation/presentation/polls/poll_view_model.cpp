/*
 * Feeds a poll's view with ready-made rows and texts. A poll arrives from the feed, found by
 * message id, or is set directly; both ways lead through setPoll, which rebuilds the rows and then
 * sends pollChanged. The rows cover only the first _shown options, their look comes from
 * poll_rules, and PollOptionsModel merges them into its list by option id. A vote is handed to the
 * feed, and its effect comes back through the feed's stateChanged.
 */
#include "features/conversation/presentation/polls/poll_view_model.h"

#include <QJsonObject>
#include <algorithm>

#include "core/util/russian_plural.h"
#include "features/conversation/application/messages_controller.h"

namespace zelvo {

namespace {

// Compares what the roles hand out. The id is left out because rows are paired by it, and share
// because no role exposes it. A field newly exposed by data() must be added here, or its changes
// may not reach the view.
bool sameRow(const PollOptionsModel::Row& a, const PollOptionsModel::Row& b) {
  return a.option.text == b.option.text && a.chosen == b.chosen && a.look.barFraction == b.look.barFraction &&
         a.look.resultColor == b.look.resultColor && a.look.percent == b.look.percent &&
         a.look.showsBar == b.look.showsBar && a.look.tappable == b.look.tappable;
}

}  // namespace

int PollOptionsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(_rows.size()); }

QVariant PollOptionsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= _rows.size()) return {};
  const Row& r = _rows.at(index.row());
  switch (role) {
    // A double because QML numbers are doubles; ids stay exact up to 2^53.
    case OptionIdRole: return double(r.option.id);
    case TextRole: return r.option.text;
    case ChosenRole: return r.chosen;
    case ShowsBarRole: return r.look.showsBar;
    case BarFractionRole: return r.look.barFraction;
    case ResultColorRole: return r.look.resultColor;
    case PercentRole: return r.look.percent;
    case TappableRole: return r.look.tappable;
  }
  return {};
}

QHash<int, QByteArray> PollOptionsModel::roleNames() const {
  return {{OptionIdRole, "optionId"},       {TextRole, "text"},
          {ChosenRole, "chosen"},           {ShowsBarRole, "showsBar"},
          {BarFractionRole, "barFraction"}, {ResultColorRole, "resultColor"},
          {PercentRole, "percent"},         {TappableRole, "tappable"}};
}

void PollOptionsModel::setRows(QList<Row> next) {
  // The first function gives the key that pairs old and new rows, the second tells whether a
  // paired row has changed.
  syncRows(_rows, next, [](const Row& r) { return r.option.id; },
           [](const Row& old, const Row& row) { return !sameRow(old, row); });
}

PollViewModel::PollViewModel(QObject* parent) : QObject(parent) {}

void PollViewModel::setFeed(MessagesController* feed) {
  if (_feed == feed) return;
  // Without this the previous feed would go on triggering readFromFeed. On the first call the
  // connection is empty and disconnecting it does nothing.
  QObject::disconnect(_feedConnection);
  _feed = feed;
  if (feed) _feedConnection = connect(feed, &MessagesController::stateChanged, this, &PollViewModel::readFromFeed);
  emit feedChanged();
  // The feed may already hold the message, so it is read now instead of at its next change.
  readFromFeed();
}

void PollViewModel::setMessageIdValue(double id) {
  const qint64 value = qint64(id);
  if (value == _messageId) return;
  _messageId = value;
  // Another message starts folded again. setPoll leaves _shown alone, so a list the user has
  // opened stays open when the same poll is updated.
  _shown = kShownOptions;
  emit feedChanged();
  readFromFeed();
}

QVariant PollViewModel::pollValue() const { return _poll ? QVariant::fromValue(*_poll) : QVariant(); }

void PollViewModel::setPollValue(const QVariant& value) {
  if (value.metaType() == QMetaType::fromType<Poll>()) return setPoll(value.value<Poll>());
  // A map in the service's form (galleries).
  if (value.canConvert<QVariantMap>() && !value.toMap().isEmpty())
    return setPoll(Poll::fromJson(QJsonObject::fromVariantMap(value.toMap())));
  // Nothing given: the feed's copy (if any) stays.
}

void PollViewModel::setPoll(std::optional<Poll> poll) {
  _poll = std::move(poll);
  // The rows come first, so that handlers of pollChanged already find them matching the poll. An
  // empty poll clears them.
  rebuildRows();
  emit pollChanged();
}

void PollViewModel::setBarColor(const QColor& color) {
  if (color == _barColor) return;
  _barColor = color;
  // The color is stored in each row's look, so a new one needs new rows.
  rebuildRows();
  emit pollChanged();
}

void PollViewModel::readFromFeed() {
  // A message id of 0 means none is set.
  if (!_feed || _messageId == 0) return;
  for (const Message& m : _feed->state().messages) {
    if (m.id != _messageId) continue;
    if (m.poll) setPoll(*m.poll);
    return;
  }
}

void PollViewModel::rebuildRows() {
  QList<PollOptionsModel::Row> rows;
  if (_poll) {
    // Shares are measured against the whole poll's votes, not those of the rows shown, so opening
    // more rows does not change the percentages.
    const qint64 total = _poll->totalVotes();
    const bool results = poll_rules::showsResults(*_poll);
    const qsizetype shown = std::min(_shown, _poll->options.size());
    rows.reserve(shown);
    for (qsizetype i = 0; i < shown; ++i) {
      const PollOption& o = _poll->options.at(i);
      PollOptionsModel::Row row;
      row.option = o;
      row.chosen = _poll->myOptionIds.contains(o.id);
      // Having voted does not stop a row from being tappable; only closing the poll does.
      row.look = poll_rules::optionLook(o, total, results, row.chosen, _barColor, !_poll->closed);
      rows.append(row);
    }
  }
  _options.setRows(std::move(rows));
}

QString PollViewModel::moreLabel() const {
  // Counts the options beyond those shown: with 25 options and 10 shown it is 15. The min keeps
  // the count at 0 once _shown has passed the size.
  return _poll ? moreLabelFor(_poll->options.size() - std::min(_shown, _poll->options.size())) : QString();
}

QString PollViewModel::moreLabelFor(qint64 hidden) {
  if (hidden <= 0) return {};
  return QStringLiteral("Ещё ") + countedNoun(hidden, QStringLiteral("вариант"), QStringLiteral("варианта"),
                                              QStringLiteral("вариантов"));
}

void PollViewModel::showMore() {
  if (!_poll || _shown >= _poll->options.size()) return;
  // May go past the number of options, as from 20 to 30 with 25 of them; the readers of _shown cap
  // it.
  _shown += kShownOptions;
  rebuildRows();
  emit pollChanged();
}

void PollViewModel::vote(double optionId) {
  if (!_poll || _poll->closed || !_feed) return;
  // The poll is not touched here, so the counts stay as they are until the feed reports new ones.
  _feed->startVotePoll(optionId);
}

}  // namespace zelvo
