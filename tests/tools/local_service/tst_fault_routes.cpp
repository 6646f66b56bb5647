// The fault injection that the running program offers over HTTP.
#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

#include "core/network/api_client.h"
#include "local_service/local_service.h"
#include "support/await_task.h"

using namespace zelvo;
using local_service::LocalService;
using test::awaitTask;

// Each test sets a fault with a POST to /testing/faults, makes the call that the fault is aimed
// at, and checks what ApiClient makes of the answer. The same client does all three steps, so
// their order is the test. The service is new for each test, so neither a fault nor a recorded
// request carries over.
class FaultRoutesTest : public QObject {
  Q_OBJECT

  std::unique_ptr<LocalService> _service;
  // Declared after the service, so it is destroyed first even if cleanup() has not run.
  std::unique_ptr<ApiClient> _client;

 private slots:
  void init() {
    _service = std::make_unique<LocalService>();
    QVERIFY(_service->start());
    _client = std::make_unique<ApiClient>(nullptr, _service->baseUrl());
  }
  void cleanup() {
    _client.reset();
    _service.reset();
  }

  // A redirect to the recorder: a client that followed it would be signed
  // in there; ours sends nothing there.
  void redirectToTheRecorder() {
    // Status 307 tells a client to repeat the same method and body at the new place, so following
    // it would post the email and password again.
    const auto set = awaitTask(_client->post(
        "/testing/faults", QJsonObject{{"kind", "redirect"}, {"status", 307}, {"path", "/api/v1/auth/login"}}));
    QVERIFY(set.ok());
    QVERIFY(set.value->value("location").toString().endsWith("/api/v1/auth/login"));
    const auto login = awaitTask(_client->post("/auth/login", QJsonObject{{"email", "anna@zelvo.local"},
                                                                          {"password", "demo12345"}}));
    QCOMPARE(login.errorAs<ApiException>()->message(), ApiException::genericText());
    const auto recorded = awaitTask(_client->get("/testing/recorded"));
    QVERIFY(recorded.ok());
    // The recorder's empty list is the proof; the error text alone would not show where the login
    // had gone.
    QCOMPARE(recorded.value->value("requests").toArray().size(), 0);
  }

  void longMessageAndClearing() {
    QVERIFY(awaitTask(_client->post("/testing/faults", QJsonObject{{"kind", "message"}, {"status", 422},
                                                                   {"bytes", 1000}, {"path", "/api/v1/me"}}))
                .ok());
    const auto error = awaitTask(_client->get("/me")).errorAs<ApiException>();
    QVERIFY(error);
    QCOMPARE(error->statusCode(), std::optional<int>(422));
    // All 1000 characters arrive, so the client does not shorten a long message.
    QCOMPARE(error->message().size(), 1000);

    QVERIFY(awaitTask(_client->post("/testing/faults", QJsonObject{{"kind", "fail"}, {"status", 500},
                                                                   {"path", "/api/v1/me"}}))
                .ok());
    // The 500 fault is removed before any call meets it; the 401 below shows that /me answers for
    // itself again.
    QVERIFY(awaitTask(_client->del("/testing/faults")).ok());
    QCOMPARE(awaitTask(_client->get("/me")).errorAs<ApiException>()->statusCode(), std::optional<int>(401));
  }
};

QTEST_GUILESS_MAIN(FaultRoutesTest)
#include "tst_fault_routes.moc"
