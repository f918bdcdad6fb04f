// The pseudo-random whole numbers of the session: the coordinates of a click on an image
// button that the sign-in and fast-internet forms carry.
#pragma once

#include <cstdint>
#include <random>

namespace orvena {

class TRandomSource {
 public:
  // Seeded from the clock.
  TRandomSource();
  explicit TRandomSource(std::uint32_t seed) : engine_(seed) {}
  virtual ~TRandomSource() = default;

  // A uniformly drawn number from low to high, both included.
  virtual int Uniform(int low, int high);

 private:
  std::mt19937 engine_;
};

}  // namespace orvena
