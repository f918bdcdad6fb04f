#include "common/app_folder.h"

#include <filesystem>
#include <system_error>

namespace orvena {

std::string GetAppFolder() {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  std::string folder = ec ? std::filesystem::current_path(ec).string() : exe.parent_path().string();
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

}  // namespace orvena
