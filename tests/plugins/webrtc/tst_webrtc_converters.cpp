// The media stack's plain converters: the service's ICE server list into the
// ICE agent's settings, and what answering reads from a remote offer.

#include <QJsonDocument>
#include <QtTest>

#include "webrtc/ice_servers.h"
#include "webrtc/sdp_offer.h"

using zelvo::platform::iceServersFromJson;
using zelvo::webrtc::inspectSdp;
using zelvo::webrtc::SdpMsid;
using zelvo::webrtc::withMsids;
using zelvo::webrtc::toGstIce;

class TestWebRtcConverters : public QObject {
  Q_OBJECT

 private slots:
  void iceServers_data() {
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("stun");
    QTest::addColumn<QStringList>("turn");
    QTest::newRow("empty list") << R"([])" << "" << QStringList{};
    QTest::newRow("not a list") << R"({"urls":"stun:a.example:3478"})" << "" << QStringList{};
    QTest::newRow("urls as text") << R"([{"urls":"stun:stun.example.org:19302"}])" << "stun://stun.example.org:19302"
                                  << QStringList{};
    QTest::newRow("stun without port") << R"([{"urls":["stun:10.0.0.1"]}])" << "stun://10.0.0.1:3478" << QStringList{};
    QTest::newRow("first stun wins") << R"([{"urls":["stun:a.example:1","stun:b.example:2"]}])"
                                     << "stun://a.example:1" << QStringList{};
    QTest::newRow("turn credentials percent-encoded")
        << R"([{"urls":["turn:turn.example:3478?transport=udp","turns:turn.example"],"username":"1700:u@x","credential":"p/w:+="}])"
        << "" << QStringList{"turn://1700%3Au%40x:p%2Fw%3A%2B%3D@turn.example:3478?transport=udp",
                             "turns://1700%3Au%40x:p%2Fw%3A%2B%3D@turn.example:5349"};
    QTest::newRow("turn without username skipped") << R"([{"urls":"turn:t.example"}])" << "" << QStringList{};
    QTest::newRow("ipv6 host") << R"([{"urls":"stun:[2001:db8::1]:3478"}])" << "stun://[2001:db8::1]:3478"
                               << QStringList{};
    QTest::newRow("malformed skipped")
        << R"([{"urls":["stun:", "stun:a b", "stun:x.example:99999", "http://x", 5, "stun:h.example?transport=tcp", "stun:ok.example"]}, 7, null, {"urls":[]}])"
        << "stun://ok.example:3478" << QStringList{};
    QTest::newRow("host injection refused")
        << R"([{"urls":"turn:evil.example@other:1","username":"u","credential":"c"}])" << "" << QStringList{};
    QTest::newRow("wrong-typed credentials read empty") << R"([{"urls":"turn:t.example","username":5}])" << ""
                                                         << QStringList{};
  }

  void iceServers() {
    QFETCH(QString, json);
    QFETCH(QString, stun);
    QFETCH(QStringList, turn);
    const auto doc = QJsonDocument::fromJson(json.toUtf8());
    const QJsonValue value = doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
    const auto config = toGstIce(iceServersFromJson(value));
    QCOMPARE(config.stunServer, stun);
    QCOMPARE(config.turnServers, turn);
  }

  void offerInspection_data() {
    QTest::addColumn<QString>("sdp");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QStringList>("sections");  // kind/mid/direction/usable payload
    const QString head = "v=0\r\no=- 1 2 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\n";
    QTest::newRow("audio and video") << head + "m=audio 9 UDP/TLS/RTP/SAVPF 111 0\r\na=mid:0\r\na=recvonly\r\n"
                                               "a=rtpmap:111 opus/48000/2\r\nm=video 9 UDP/TLS/RTP/SAVPF 97 96\r\n"
                                               "a=mid:1\r\na=rtpmap:97 rtx/90000\r\na=rtpmap:96 VP8/90000\r\n"
                                     << true << QStringList{"audio/0/recvonly/111", "video/1/sendrecv/96"};
    QTest::newRow("no vp8") << head + "m=video 9 RTP/SAVPF 102\r\na=mid:v\r\na=rtpmap:102 H264/90000\r\n" << true
                            << QStringList{"video/v/sendrecv/-1"};
    QTest::newRow("LF only, session direction") << QString(head).replace("\r\n", "\n") + "a=sendonly\nm=audio 9 RTP 111\na=rtpmap:111 OPUS/48000/2\n"
                                                << true << QStringList{"audio//sendonly/111"};
    QTest::newRow("rejected section") << head + "m=audio 0 RTP 111\r\na=rtpmap:111 opus/48000/2\r\n" << true
                                      << QStringList{"audio//sendrecv/111!"};
    QTest::newRow("not a description") << "hello" << false << QStringList{};
    QTest::newRow("empty") << "" << false << QStringList{};
    QTest::newRow("bad rtpmap") << head + "m=video 9 RTP 96\r\na=rtpmap:\r\na=rtpmap:999 VP8/90000\r\na=rtpmap:96 VP8\r\n"
                                << true << QStringList{"video//sendrecv/-1"};
  }

  void offerInspection() {
    QFETCH(QString, sdp);
    QFETCH(bool, valid);
    QFETCH(QStringList, sections);
    const auto inspection = inspectSdp(sdp);
    QCOMPARE(inspection.valid, valid);
    QStringList got;
    for (const auto& m : inspection.media)
      got << QStringLiteral("%1/%2/%3/%4%5").arg(m.kind, m.mid, m.direction).arg(m.usablePayload()).arg(m.rejected ? "!" : "");
    QCOMPARE(got, sections);
  }

  void offerInspectionIsBounded() {
    QString many = "v=0\r\n";
    for (int i = 0; i < 65; ++i) many += "m=audio 9 RTP 111\r\n";
    QVERIFY(!inspectSdp(many).valid);
    QVERIFY(!inspectSdp(QString(300 * 1024, QLatin1Char('a'))).valid);
  }

  // Our own descriptions name each sending section's stream and track once,
  // on the section and on its a=ssrc lines; what only receives names none.
  void namingStreams_data() {
    QTest::addColumn<QString>("sdp");
    QTest::addColumn<QString>("expected");
    const QString head = "v=0\r\no=- 1 2 IN IP4 0.0.0.0\r\ns=-\r\nt=0 0\r\n";
    QTest::newRow("each sending section, after its mid")
        << head + "m=audio 9 UDP/TLS/RTP/SAVPF 111\r\na=mid:0\r\na=sendrecv\r\na=rtpmap:111 opus/48000/2\r\n"
                  "m=video 9 UDP/TLS/RTP/SAVPF 96\r\na=sendonly\r\na=mid:1\r\n"
        << head + "m=audio 9 UDP/TLS/RTP/SAVPF 111\r\na=mid:0\r\na=msid:s a\r\na=sendrecv\r\na=rtpmap:111 opus/48000/2\r\n"
                  "m=video 9 UDP/TLS/RTP/SAVPF 96\r\na=sendonly\r\na=mid:1\r\na=msid:s v\r\n";
    QTest::newRow("receive-only: nothing named, stale names gone")
        << head + "m=audio 9 RTP 111\r\na=recvonly\r\na=mid:0\r\na=msid:old x\r\na=ssrc:5 msid:old x\r\na=ssrc:5 cname:c\r\n"
                  "m=video 9 RTP 96\r\na=mid:1\r\na=inactive\r\n"
        << head + "m=audio 9 RTP 111\r\na=recvonly\r\na=mid:0\r\na=ssrc:5 cname:c\r\n"
                  "m=video 9 RTP 96\r\na=mid:1\r\na=inactive\r\n";
    QTest::newRow("the stack's own names replaced, ssrc lines too")
        << head + "m=audio 9 RTP 111\r\na=mid:0\r\na=ssrc:7 msid:cname-x webrtctransceiver0\r\na=ssrc:7 cname:c\r\n"
                  "a=msid:cname-x webrtctransceiver0\r\nm=video 9 RTP 96\r\na=mid:1\r\n"
        << head + "m=audio 9 RTP 111\r\na=mid:0\r\na=msid:s a\r\na=ssrc:7 msid:s a\r\na=ssrc:7 cname:c\r\n"
                  "m=video 9 RTP 96\r\na=mid:1\r\na=msid:s v\r\n";
    QTest::newRow("the session's direction, no mid, LF")
        << QString(head).replace("\r\n", "\n") + "a=recvonly\nm=audio 9 RTP 111\na=sendonly\nm=video 9 RTP 96\n"
        << QString(head).replace("\r\n", "\n") + "a=recvonly\nm=audio 9 RTP 111\na=sendonly\na=msid:s a\nm=video 9 RTP 96\n";
    QTest::newRow("a section without a name is left alone")
        << head + "m=audio 9 RTP 111\r\na=mid:0\r\nm=video 9 RTP 96\r\na=mid:1\r\nm=video 9 RTP 96\r\na=mid:2\r\na=msid:x y\r\n"
        << head + "m=audio 9 RTP 111\r\na=mid:0\r\na=msid:s a\r\nm=video 9 RTP 96\r\na=mid:1\r\na=msid:s v\r\n"
                  "m=video 9 RTP 96\r\na=mid:2\r\na=msid:x y\r\n";
  }
  void namingStreams() {
    QFETCH(QString, sdp);
    QFETCH(QString, expected);
    const QList<std::optional<SdpMsid>> names{SdpMsid{"s", "a"}, SdpMsid{"s", "v"}};
    QCOMPARE(withMsids(sdp, names), expected);
  }
};

QTEST_GUILESS_MAIN(TestWebRtcConverters)
#include "tst_webrtc_converters.moc"
