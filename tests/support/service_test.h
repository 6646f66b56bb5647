#pragma once

// The local service started afresh for each test, and the test's client of
// it (a signed-in container, the whole window) made by the test. init()
// takes QVERIFY(startService()); cleanup() ends with stopAll().
#include <QtGlobal>
#include <memory>

#include "local_service/local_service.h"

namespace zelvo::test {

template <class Client>
class ServiceTest {
 protected:
  std::unique_ptr<local_service::LocalService> _service;
  std::unique_ptr<Client> _client;

  bool startService() {
    _service = std::make_unique<local_service::LocalService>();
    if (_service->start()) return true;
    qWarning("the local service did not start");
    return false;
  }

  // The client before the service it talks to.
  void stopAll() {
    _client.reset();
    _service.reset();
  }
};

}  // namespace zelvo::test
