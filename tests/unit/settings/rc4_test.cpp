#include "common/rc4.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "common/settings_file.h"
#include "common/settings_key.h"

namespace orvena {
namespace {

std::vector<std::uint8_t> FromHex(std::string_view hex) {
  std::vector<std::uint8_t> out;
  for (std::size_t k = 0; k + 1 < hex.size(); k += 2)
    out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(k, 2)), nullptr, 16)));
  return out;
}

std::vector<std::uint8_t> Keystream(const std::vector<std::uint8_t>& key, std::size_t length) {
  std::vector<std::uint8_t> data(length, 0);
  TRc4 rc4(key);
  rc4.Crypt(data);
  return data;
}

TEST(Rc4, MatchesTheRfc6229Keystream) {
  struct Case {
    const char* key;
    std::size_t offset;
    const char* stream;
  };
  const Case cases[] = {
      {"0102030405", 0, "b2396305f03dc027ccc3524a0a1118a8"},
      {"0102030405", 16, "6982944f18fc82d589c403a47a0d0919"},
      {"0102030405", 240, "28cb1132c96ce286421dcaadb8b69eae"},
      {"0102030405", 256, "1cfcf62b03eddb641d77dfcf7f8d8c93"},
      {"0102030405", 4080, "068326a2118416d21f9d04b2cd1ca050"},
      {"0102030405", 4096, "ff25b58995996707e51fbdf08b34d875"},
      {"0102030405060708090a0b0c0d0e0f10", 0, "9ac7cc9a609d1ef7b2932899cde41b97"},
      {"0102030405060708090a0b0c0d0e0f10", 16, "5248c4959014126a6e8a84f11d1a9e1c"},
      {"0102030405060708090a0b0c0d0e0f10", 240, "065902e4b620f6cc36c8589f66432f2b"},
      {"0102030405060708090a0b0c0d0e0f10", 256, "d39d566bc6bce3010768151549f3873f"},
      {"0102030405060708090a0b0c0d0e0f10", 4080, "ff38265c1642c1abe8d3c2fe5e572bf8"},
      {"0102030405060708090a0b0c0d0e0f10", 4096, "a36a4c301ae8ac13610ccbc12256cacc"},
  };
  for (const auto& c : cases) {
    const auto stream = Keystream(FromHex(c.key), c.offset + 16);
    const std::vector<std::uint8_t> got(stream.begin() + static_cast<long>(c.offset), stream.end());
    EXPECT_EQ(got, FromHex(c.stream)) << c.key << " at " << c.offset;
  }
}

// A second, deliberately plain RC4 kept apart from the class under test.
struct TReferenceRc4 {
  std::array<std::uint8_t, 256> s{};
  unsigned i = 0, j = 0;
  explicit TReferenceRc4(const std::vector<std::uint8_t>& key) {
    for (unsigned k = 0; k < 256; ++k) s[k] = static_cast<std::uint8_t>(k);
    for (unsigned k = 0, m = 0; k < 256; ++k) {
      m = (m + s[k] + key[k % key.size()]) & 0xFF;
      std::swap(s[k], s[m]);
    }
  }
  std::uint8_t Next() {
    i = (i + 1) & 0xFF;
    j = (j + s[i]) & 0xFF;
    std::swap(s[i], s[j]);
    return s[(s[i] + s[j]) & 0xFF];
  }
};

TEST(Rc4, BlocksRestartTheIndicesButKeepThePermutation) {
  const std::vector<std::uint8_t> key = FromHex("0102030405060708090a0b0c0d0e0f10");
  for (const std::size_t length :
       {std::size_t{1}, std::size_t{8192}, std::size_t{8193}, std::size_t{3 * 8192 + 7}}) {
    std::vector<std::uint8_t> data(length, 0);
    TRc4 rc4(key);
    rc4.CryptBlocks(data);

    TReferenceRc4 reference(key);
    std::vector<std::uint8_t> expected(length);
    for (std::size_t k = 0; k < length; ++k) {
      if (k % 8192 == 0) reference.i = reference.j = 0;
      expected[k] = reference.Next();
    }
    EXPECT_EQ(data, expected) << length;
  }
  // From byte 8193 on the stream leaves continuous RC4.
  std::vector<std::uint8_t> blocks(8200, 0);
  TRc4(key).CryptBlocks(blocks);
  const auto continuous = Keystream(key, 8200);
  EXPECT_TRUE(std::equal(blocks.begin(), blocks.begin() + 8192, continuous.begin()));
  EXPECT_FALSE(std::equal(blocks.begin() + 8192, blocks.end(), continuous.begin() + 8192));
}

TEST(SettingsCipher, KeysRc4WithTheSha1DigestOfTheKeyString) {
  // SHA-1("abc") = a9993e36...
  const auto digest = FromHex("a9993e364706816aba3e25717850c26c9cd0d89d");
  const std::string plain(40, 'x');
  const std::string encrypted = CryptSettingsText(plain, "abc");
  ASSERT_EQ(encrypted.size(), plain.size());
  const auto stream = Keystream(digest, plain.size());
  for (std::size_t k = 0; k < plain.size(); ++k)
    EXPECT_EQ(static_cast<std::uint8_t>(encrypted[k]), stream[k] ^ 'x') << k;
  EXPECT_EQ(CryptSettingsText(encrypted, "abc"), plain);
  EXPECT_EQ(CryptSettingsText("", "abc"), "");
}

TEST(SettingsCipher, KeyStringIsThirtyBytesAndStable) {
  const std::string key = GetSettingsKey();
  EXPECT_EQ(key.size(), 30u);
  EXPECT_EQ(key, GetSettingsKey());
  EXPECT_NE(key.find_first_not_of(key[0]), std::string::npos);
}

}  // namespace
}  // namespace orvena
