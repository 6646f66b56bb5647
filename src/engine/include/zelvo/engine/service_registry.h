#pragma once

#include <map>
#include <memory>
#include <string>

#include "zelvo/engine/export.h"

namespace zelvo::engine {

// The platform services that plug-ins publish, found by interface. Each
// interface names itself with a `kServiceId` string, so lookups do not depend
// on type identity across shared libraries. A second publish replaces the first.
class ZELVO_ENGINE_EXPORT ServiceRegistry {
 public:
  template <class Interface>
  void publish(std::shared_ptr<Interface> service) {
    _services[Interface::kServiceId] = std::static_pointer_cast<void>(std::move(service));
  }

  template <class Interface>
  std::shared_ptr<Interface> find() const {
    auto it = _services.find(Interface::kServiceId);
    if (it == _services.end()) return nullptr;
    return std::static_pointer_cast<Interface>(it->second);
  }

  template <class Interface>
  void remove() {
    _services.erase(Interface::kServiceId);
  }

  void clear() { _services.clear(); }

 private:
  std::map<std::string, std::shared_ptr<void>> _services;
};

}  // namespace zelvo::engine
