// PollView's model on a live feed: a tap votes, the feed's new copy of the
// message shows the results; a closed poll ignores taps.

#include <QtTest>

#include "app/features/conversation/feed_fixture.h"
#include "features/conversation/presentation/polls/poll_view_model.h"

using namespace zelvo;
using namespace zelvo::test;

// Drives the poll view model against a real feed controller and the fixture's local service. In
// the first test a poll is created through the feed, the view finds it by message id, and a vote
// travels to the service and comes back as a changed message. In the second the view gets a closed
// poll directly, and the service's request count shows whether a tap was sent. The fixture is
// started before each test and stopped after it, so conversations and request counts do not carry
// over.
class TestPollVote : public QObject {
  Q_OBJECT

 private slots:
  void init() { QVERIFY(fx.start()); }
  void cleanup() { fx.stop(); }

  void voteShowsResultsFromFeed() {
    const qint64 cid = fx.makeGroup(1);
    auto feed = fx.feed(cid);
    // The feed loads asynchronously, so the test runs the event loop until it has data before
    // creating anything in it.
    QTRY_COMPARE(feed->statusName(), QStringLiteral("data"));
    QVERIFY(awaitTask(feed->createPoll(QStringLiteral("Вопрос"), {QStringLiteral("А"), QStringLiteral("Б")}, false,
                                       false))
                .ok());
    const Message poll = feed->state().messages.first();

    PollViewModel view;
    view.setFeed(feed.controller.get());
    // The id is passed as a double, which holds whole numbers exactly up to 2^53. The feed is set
    // first, as that is where the message is looked up.
    view.setMessageIdValue(double(poll.id));
    QVERIFY(view.hasPoll());
    QVERIFY(!view.showsResults());
    PollOptionsModel* rows = view.options();
    QCOMPARE(rows->data(rows->index(0), PollOptionsModel::PercentRole).toString(), QString());
    QVERIFY(rows->data(rows->index(1), PollOptionsModel::TappableRole).toBool());

    QSignalSpy changed(&view, &PollViewModel::pollChanged);
    // A vote names the option's id, not its row number, so the id is read back from the row that
    // is tapped.
    view.vote(rows->data(rows->index(1), PollOptionsModel::OptionIdRole).toDouble());
    // Waiting runs the event loop, which the reply needs. The checks below follow the first
    // signal, so that change must already carry the results.
    QVERIFY(changed.wait(test::deadline(10000)));
    QVERIFY(view.showsResults());
    // The single vote went to row 1: 1 of 1 is 100%, and the other row gets 0 of 1.
    QCOMPARE(rows->data(rows->index(1), PollOptionsModel::PercentRole).toString(), QStringLiteral("100%"));
    QCOMPARE(rows->data(rows->index(0), PollOptionsModel::PercentRole).toString(), QStringLiteral("0%"));
    QVERIFY(rows->data(rows->index(1), PollOptionsModel::ChosenRole).toBool());
    QCOMPARE(view.footer(), QStringLiteral("1 проголосовал(и)"));
    // Voting again is offered while the poll is open.
    QVERIFY(rows->data(rows->index(0), PollOptionsModel::TappableRole).toBool());
  }

  void closedPollIgnoresTaps() {
    const QJsonObject json = QJsonDocument::fromJson(R"({"id":5,"question":"Q","closed":true,
        "options":[{"id":1,"text":"A","votes":0},{"id":2,"text":"B","votes":0}]})").object();
    const qint64 cid = fx.makeGroup(1);
    auto feed = fx.feed(cid);
    QTRY_COMPARE(feed->statusName(), QStringLiteral("data"));
    PollViewModel view;
    view.setFeed(feed.controller.get());
    view.setPoll(Poll::fromJson(json));
    // Counted after the feed has loaded and right before the tap, so earlier traffic does not blur
    // the comparison.
    const int before = fx.service->requestCount(QStringLiteral("/api/v1/poll-options"));
    // Id 1 belongs to the first option, so the tap is not dropped for naming an unknown option.
    view.vote(1);
    // Gives events that the tap may have queued a chance to run before the count is read again.
    QCoreApplication::processEvents();
    QCOMPARE(fx.service->requestCount(QStringLiteral("/api/v1/poll-options")), before);
    QVERIFY(!view.options()->data(view.options()->index(0), PollOptionsModel::TappableRole).toBool());
    // A closed poll shows its results even to someone who has not voted: "0%" here, where an open
    // poll before voting gives an empty text.
    QCOMPARE(view.options()->data(view.options()->index(0), PollOptionsModel::PercentRole).toString(),
             QStringLiteral("0%"));
  }

 private:
  FeedFixture fx;
};

QTEST_GUILESS_MAIN(TestPollVote)
#include "tst_poll_vote.moc"
