/*
 * Works out the folder that assets are loaded from and builds paths and URLs below it. A root
 * given to setRoot() comes first; otherwise root() searches once and keeps the result.
 */
#include "core/theme/app_assets.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace zelvo {

namespace {

QString& explicitRoot() {
  static QString root;
  return root;
}

// Asks the loader which module contains this function's own address, so the answer is the
// library's folder even when another program loaded it. Empty when the lookup fails.
QString libraryDir() {
#ifdef _WIN32
  HMODULE module = nullptr;
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          reinterpret_cast<LPCWSTR>(&libraryDir), &module))
    return {};
  wchar_t buffer[MAX_PATH * 4];
  const DWORD n = GetModuleFileNameW(module, buffer, DWORD(std::size(buffer)));
  if (n == 0) return {};
  return QFileInfo(QString::fromWCharArray(buffer, int(n))).absolutePath();
#else
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&libraryDir), &info) || !info.dli_fname) return {};
  return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
#endif
}

}  // namespace

// Takes effect even after root() has searched, since the explicit root is tested on each call.
void AppAssets::setRoot(const QString& path) { explicitRoot() = QDir::cleanPath(path); }

QString AppAssets::root() {
  if (!explicitRoot().isEmpty()) return explicitRoot();
  static const QString found = [] {
    const QString beside = libraryDir();
    if (!beside.isEmpty() && QFileInfo::exists(beside + QStringLiteral("/assets")))
      return QDir::cleanPath(beside + QStringLiteral("/assets"));
    // applicationDirPath() needs a QCoreApplication to exist by the first call that gets here.
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/data/assets"));
  }();
  return found;
}

QString AppAssets::path(const QString& relative) { return root() + QLatin1Char('/') + relative; }

QUrl AppAssets::url(const QString& relative) { return QUrl::fromLocalFile(path(relative)); }

}  // namespace zelvo
