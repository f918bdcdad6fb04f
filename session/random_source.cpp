#include "session/random_source.h"

#include <chrono>

namespace orvena {

TRandomSource::TRandomSource()
    : engine_(static_cast<std::uint32_t>(
          std::chrono::high_resolution_clock::now().time_since_epoch().count())) {}

int TRandomSource::Uniform(int low, int high) {
  return std::uniform_int_distribution<int>(low, high)(engine_);
}

}  // namespace orvena
