#pragma once

#include <QObject>
#include <memory>

#include "core/providers/provider_container.h"

namespace zelvo {

class AuthController;
class RealtimeService;

// Starts and stops the realtime service with the session: started with the
// user's id while the session is authenticated with a user, stopped otherwise.
class RealtimeConnection : public QObject {
  Q_OBJECT
 public:
  RealtimeConnection(std::shared_ptr<RealtimeService> service, std::shared_ptr<AuthController> auth,
                     QObject* parent = nullptr);

 private:
  void follow();

  std::shared_ptr<RealtimeService> _service;
  std::shared_ptr<AuthController> _auth;
};

extern const Provider<RealtimeConnection> realtimeConnectionProvider;

}  // namespace zelvo
