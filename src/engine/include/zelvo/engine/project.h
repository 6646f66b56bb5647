#pragma once

#include <string>
#include <vector>

#include "zelvo/engine/export.h"

namespace zelvo::engine {

// Where the application lies: a folder (relative paths are taken beside the
// program) holding the application library, its assets and the ICU data file.
// Plain standard types only, so the Win32 host can use it without Qt.
class ZELVO_ENGINE_EXPORT ProjectDescription {
 public:
  explicit ProjectDescription(std::string dataFolder = "data");

  const std::string& dataFolder() const { return _dataFolder; }
  std::string assetsPath() const;
  std::string icuDataPath() const;
  std::string appLibraryPath() const;

  // The arguments handed to the application's entry point (program name excluded).
  void setEntrypointArguments(std::vector<std::string> args) { _args = std::move(args); }
  const std::vector<std::string>& entrypointArguments() const { return _args; }

  static constexpr const char* kAssetsFolderName = "assets";
  static constexpr const char* kIcuDataFileName = "icudtl.dat";
  static constexpr const char* kAppLibraryName = "app.so";

 private:
  std::string join(const char* name) const;

  std::string _dataFolder;
  std::vector<std::string> _args;
};

}  // namespace zelvo::engine
