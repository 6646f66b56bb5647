/*
 * Reads polls and their options from JSON and adds up the votes. Poll::fromJson hands each entry
 * of "options" to PollOption::fromJson, and totalVotes later sums the options that were kept.
 */
#include "core/models/poll.h"

#include <QtNumeric>
#include <limits>

#include "core/models/json_fields.h"

namespace zelvo {

std::optional<PollOption> PollOption::fromJson(const QJsonObject& json) {
  static const json::KeyTable keys{"id", "text", "votes", "is_correct"};
  json::FieldReader r(json, keys);
  PollOption o;
  o.id = r.requiredInt("id");
  o.text = r.stringOr("text");
  o.votes = r.countOr("votes");
  // Read without a fallback, so an unknown answer is not turned into false.
  o.isCorrect = r.optionalBool("is_correct");
  if (!r.ok()) return std::nullopt;
  return o;
}

std::optional<Poll> Poll::fromJson(const QJsonObject& json) {
  static const json::KeyTable keys{"id", "question", "allows_multiple", "is_quiz", "closed",
                                   "total_voters", "voted", "my_option_ids", "options"};
  json::FieldReader r(json, keys);
  Poll p;
  // Checked, not kept: without it there is no poll, and the message stands.
  r.checkInt("id");
  if (!r.ok()) return std::nullopt;
  p.question = r.stringOr("question");
  p.allowsMultiple = r.boolOr("allows_multiple", false);
  p.isQuiz = r.boolOr("is_quiz", false);
  p.closed = r.boolOr("closed", false);
  p.totalVoters = r.countOr("total_voters");
  p.voted = r.boolOr("voted", false);
  p.myOptionIds = r.intList("my_option_ids");
  // An option without an integral id is left out, and its votes are then missing from totalVotes.
  p.options = r.recordList<PollOption>("options");
  return p;
}

qint64 Poll::totalVotes() const {
  // Saturating: the counts come from outside and must not overflow.
  qint64 sum = 0;
  for (const PollOption& o : options) {
    // Parsed counts are at most 2147483647 each, so ordinary polls stay far from the limit. The
    // sign of the addend tells which end was passed.
    if (qAddOverflow(sum, o.votes, &sum))
      sum = o.votes > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
  }
  return sum;
}

}  // namespace zelvo
