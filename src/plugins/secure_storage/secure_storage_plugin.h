#pragma once

#include <QString>
#include <chrono>
#include <memory>

#include "plugin_export.h"

namespace zelvo::platform { class SecureStorage; }

extern "C" ZELVO_PLUGIN_EXPORT void SecureStoragePluginRegisterWithRegistrar(zelvo::engine::PluginRegistrar* registrar);

// The system's credential store (Windows credential store, Secret Service
// elsewhere) under one service name; each operation waits at most `wait`.
ZELVO_PLUGIN_EXPORT std::shared_ptr<zelvo::platform::SecureStorage> CreateKeychainSecureStorage(
    const QString& service, std::chrono::milliseconds wait);
