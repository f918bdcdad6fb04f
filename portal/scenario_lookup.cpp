#include "portal/scenario_lookup.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace orvena {
namespace fs = std::filesystem;

std::string ShippedScenarioFolder(const std::string& appFolder) {
  std::error_code ec;
  const fs::path folder = fs::path(appFolder) / ".." / "share" / "orvena" / "scenarios";
  const fs::path clean = fs::weakly_canonical(folder, ec);
  return (ec ? folder.lexically_normal() : clean).string() + "/";
}

std::string FindScenario(const std::string& argument, const std::string& appFolder) {
  std::error_code ec;
  if (argument.empty() || argument.find('/') != std::string::npos ||
      fs::is_regular_file(argument, ec))
    return argument;
  std::string name = argument;
  if (!name.ends_with(".json")) name += ".json";
  const std::string shipped = ShippedScenarioFolder(appFolder) + name;
  return fs::is_regular_file(shipped, ec) ? shipped : argument;
}

std::vector<std::string> ShippedScenarioNames(const std::string& appFolder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(ShippedScenarioFolder(appFolder), ec)) {
    const fs::path& path = entry.path();
    if (path.extension() == ".json") names.push_back(path.stem().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace orvena
