// Answering what others offer: a browser's many-codec offer, candidates that
// cannot be used, and offers that would need a rollback.

#include <QFile>
#include <QtTest>

#include "plugins/webrtc/webrtc_parties.h"
#include "support/loopback_netns.h"
#include "zelvo/platform/platform_error.h"

using namespace zelvo::test;
using zelvo::platform::PlatformError;

namespace {

// Cuts one media section out of a session description, from its m= line to the line break before
// the next one; the last section runs to the end of the text. A kind that is absent gives an empty
// string, on which the later contains checks fail.
QString section(const QString& sdp, const QString& kind) {
  const qsizetype at = sdp.indexOf(QStringLiteral("m=") + kind);
  if (at < 0) return {};
  const qsizetype next = sdp.indexOf(QStringLiteral("\nm="), at + 1);
  return sdp.mid(at, next < 0 ? -1 : next - at);
}

}  // namespace

class TestWebRtcOffers : public QObject {
  Q_OBJECT

  std::shared_ptr<WebRtc> _rtc;

  // An error thrown while creating the connection is held in the outcome, which then has no value,
  // so it comes back as a null pointer and not as an exception.
  std::shared_ptr<PeerConnection> newPeer() {
    return awaitTask(_rtc->createPeerConnection({})).value.value_or(nullptr);
  }

 private slots:
  // A skip here skips the whole class. The loopback settings go in before any test makes its first
  // connection.
  void initTestCase() {
    _rtc = loadWebRtc();
    if (!_rtc || !_rtc->isAvailable()) QSKIP("webrtcbin is not installed");
    _rtc->setSettings(loopbackSettings());
  }

  void browserOfferIsAnsweredWithItsOwnPayloadTypes() {
    QFile file(qEnvironmentVariable("ZELVO_SOURCE_DIR") + QStringLiteral("/tests/plugins/webrtc/fixtures/browser_offer.sdp"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Session descriptions end their lines with CRLF, whatever the checkout did to the fixture.
    // Going through bare LF first keeps a file that already has CRLF from ending up with \r\r\n.
    const QString offer = QString::fromUtf8(file.readAll()).replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
                              .replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    auto peer = newPeer();
    QVERIFY(peer);
    // The offer is applied before any media is added, the order a callee follows, so the tracks
    // can join the transceivers the offer brought.
    QVERIFY(awaitTask(peer->setRemoteDescription({QStringLiteral("offer"), offer})).ok());
    auto media = awaitTask(_rtc->getUserMedia(MediaConstraints{true, VideoConstraints{}})).value.value_or(nullptr);
    QVERIFY(media);
    for (const auto& t : media->tracks()) QVERIFY(awaitTask(peer->addTrack(t, {media})).ok());
    // Still two after adding a microphone and a camera track: they took up the offer's
    // transceivers instead of adding their own.
    QCOMPARE(peer->transceivers().size(), 2);
    auto answer = awaitTask(peer->createAnswer());
    QVERIFY2(answer.ok(), "no answer");
    const QString audio = section(answer.value->sdp, QStringLiteral("audio"));
    const QString video = section(answer.value->sdp, QStringLiteral("video"));
    // The numbers matter as much as the codecs: the answer has to keep the offer's 111 and 96.
    // Encoding names in SDP ignore case, hence the loose match for Opus.
    QVERIFY2(audio.contains(QLatin1String("a=rtpmap:111 OPUS/48000/2"), Qt::CaseInsensitive), qPrintable(audio));
    QVERIFY2(video.contains(QLatin1String("a=rtpmap:96 VP8/90000")), qPrintable(video));
    QVERIFY(audio.contains(QLatin1String("a=mid:0")) && video.contains(QLatin1String("a=mid:1")));
    QVERIFY(audio.contains(QLatin1String("a=sendrecv")) && video.contains(QLatin1String("a=sendrecv")));
    QVERIFY(awaitTask(peer->setLocalDescription(*answer.value)).ok());
    QCOMPARE(peer->signalingState(), SignalingState::Stable);

    // Candidates by mid; the end marker and multicast-DNS names are passed over.
    QVERIFY(awaitTask(peer->addIceCandidate({QStringLiteral("candidate:1 1 udp 2122260223 127.0.0.1 50000 typ host"),
                                             QStringLiteral("1"), std::nullopt}))
                .ok());
    QVERIFY(awaitTask(peer->addIceCandidate({QString(), QStringLiteral("0"), 0})).ok());
    QVERIFY(awaitTask(peer->addIceCandidate(
                          {QStringLiteral("candidate:2 1 udp 2122260223 4b1c4f2e-1111-2222-3333-444455556666.local 50001 typ host"),
                           QStringLiteral("0"), 0}))
                .ok());
    // Unlike the end marker and the .local name above, text that does not parse as a candidate has
    // to surface as an error.
    const auto garbage = awaitTask(peer->addIceCandidate({QStringLiteral("not a candidate"), QStringLiteral("0"), 0}));
    QVERIFY(garbage.errorAs<PlatformError>());
    awaitTask(media->dispose());
    awaitTask(peer->close());
  }

  void crossingOfferNeedsARollbackAndIsRefused() {
    auto a = newPeer(), b = newPeer();
    QVERIFY(awaitTask(a->addTransceiver(MediaKind::Video, RtpDirection::SendRecv, {})).ok());
    QVERIFY(awaitTask(b->addTransceiver(MediaKind::Video, RtpDirection::SendRecv, {})).ok());
    auto offerA = awaitTask(a->createOffer()).value;
    // This offer is never applied to b itself, so b stays in the stable state and its refusal of
    // the garbage offer below comes from the text, not from a crossing.
    auto offerB = awaitTask(b->createOffer()).value;
    QVERIFY(offerA && offerB);
    QVERIFY(awaitTask(a->setLocalDescription(*offerA)).ok());
    QVERIFY(awaitTask(a->setRemoteDescription(*offerB)).errorAs<PlatformError>());
    QVERIFY(awaitTask(a->setLocalDescription({QStringLiteral("rollback"), QString()})).errorAs<PlatformError>());
    // Neither refusal may disturb the connection: a's own offer is still the one pending.
    QCOMPARE(a->signalingState(), SignalingState::HaveLocalOffer);
    // Unreadable offers fail cleanly too.
    QVERIFY(awaitTask(b->setRemoteDescription({QStringLiteral("offer"), QStringLiteral("garbage")})).errorAs<PlatformError>());
    awaitTask(a->close());
    awaitTask(b->close());
    // A closed connection refuses everything and tells nothing.
    QVERIFY(awaitTask(a->createOffer()).errorAs<PlatformError>());
  }
};

int main(int argc, char** argv) {
  // Comes before the application object and the plug-in, so that the threads and sockets they
  // create belong to the loopback-only network. Where that cannot be entered, the program ends
  // with the skip code and runs no test.
  if (!enterLoopbackOnlyNetwork()) return kSkipExitCode;
  QCoreApplication app(argc, argv);
  TestWebRtcOffers test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_webrtc_offers.moc"
