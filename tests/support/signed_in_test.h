#pragma once

// What the tests over one signed-in container share: the local service
// started afresh for each test and a client signed in to it. init() takes
// QVERIFY(startSignedIn(user)), or startService() and signIn() apart when
// the service is seeded first or each test signs in its own user;
// cleanup() ends with stopAll().
#include <QtGlobal>
#include <functional>
#include <utility>

#include "support/service_test.h"
#include "support/signed_in_client.h"

namespace zelvo::test {

class SignedInTest : public ServiceTest<SignedInClient> {
 protected:
  // configure as for SignedInClient: run before the session starts. A
  // client already here goes first: it takes the application context with it.
  bool signIn(qint64 userId, std::function<void(ProviderContainer&)> configure = {}) {
    _client.reset();
    _client = std::make_unique<SignedInClient>(*_service, userId, std::move(configure));
    if (_client->signedIn()) return true;
    qWarning("user %lld was not signed in", static_cast<long long>(userId));
    return false;
  }

  bool startSignedIn(qint64 userId, std::function<void(ProviderContainer&)> configure = {}) {
    return startService() && signIn(userId, std::move(configure));
  }
};

}  // namespace zelvo::test
