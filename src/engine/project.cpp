/*
 * Builds the asset, ICU data and application library paths by joining fixed names to one data
 * folder.
 */
#include "zelvo/engine/project.h"

namespace zelvo::engine {

ProjectDescription::ProjectDescription(std::string dataFolder) : _dataFolder(std::move(dataFolder)) {}

std::string ProjectDescription::join(const char* name) const {
  // Without a folder the name stays relative; a leading separator would make it root-based.
  if (_dataFolder.empty()) return name;
#ifdef _WIN32
  const char separator = '\\';
#else
  const char separator = '/';
#endif
  std::string out = _dataFolder;
  // Either slash counts as an ending: "data/" gains no second separator.
  if (out.back() != '/' && out.back() != '\\') out += separator;
  return out + name;
}

std::string ProjectDescription::assetsPath() const { return join(kAssetsFolderName); }
std::string ProjectDescription::icuDataPath() const { return join(kIcuDataFileName); }
std::string ProjectDescription::appLibraryPath() const { return join(kAppLibraryName); }

}  // namespace zelvo::engine
