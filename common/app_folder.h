#pragma once

#include <string>

namespace orvena {

// The folder of the running executable, with a trailing separator.
std::string GetAppFolder();

}  // namespace orvena
