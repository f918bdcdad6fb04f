// The SHA-1 and SHA-256 digests of a text: the settings file's key and its checksum.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace orvena {

std::array<std::uint8_t, 20> Sha1(std::string_view text);
std::array<std::uint8_t, 32> Sha256(std::string_view text);

}  // namespace orvena
