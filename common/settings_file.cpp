#include "common/settings_file.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <span>

#include "common/rc4.h"
#include "common/settings_key.h"

namespace orvena {
namespace {

// Closes a descriptor with its owner.
class TFd {
 public:
  explicit TFd(int fd) : fd_(fd) {}
  ~TFd() { Close(); }
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  int Get() const { return fd_; }
  bool Ok() const { return fd_ >= 0; }
  bool Close() {
    if (fd_ < 0) return true;
    const bool ok = ::close(fd_) == 0;
    fd_ = -1;
    return ok;
  }

 private:
  int fd_;
};

// Overwrites the plain text before its memory is given back.
class TWiped {
 public:
  explicit TWiped(std::string& text) : text_(text) {}
  ~TWiped() {
    if (!text_.empty()) OPENSSL_cleanse(text_.data(), text_.size());
  }
  TWiped(const TWiped&) = delete;
  TWiped& operator=(const TWiped&) = delete;

 private:
  std::string& text_;
};

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool ReadAll(const std::string& fileName, std::string& bytes) {
  TFd fd(::open(fileName.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.Ok()) return false;
  struct stat st {};
  if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  std::string out;
  std::array<char, 16384> buffer{};
  for (;;) {
    const ssize_t n = ::read(fd.Get(), buffer.data(), buffer.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      OPENSSL_cleanse(buffer.data(), buffer.size());
      return false;
    }
    if (n == 0) break;
    out.append(buffer.data(), static_cast<std::size_t>(n));
  }
  OPENSSL_cleanse(buffer.data(), buffer.size());
  bytes = std::move(out);
  return true;
}

// Writes bytes to a file readable by its owner only, replacing any file of that name.
bool WritePrivateFile(const std::string& fileName, std::string_view bytes) {
  TFd fd(::open(fileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  if (!fd.Ok()) return false;
  if (::fchmod(fd.Get(), 0600) != 0) return false;
  if (!WriteAll(fd.Get(), bytes)) return false;
  return fd.Close();
}

constexpr std::string_view kTempPrefix = ".settings.dat.";

// Removes what saves killed before their rename left behind. Only old files go, so that a
// save of another running copy is left alone.
void RemoveStaleTempFiles(const std::string& folder) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const auto limit = fs::file_time_type::clock::now() - std::chrono::hours(1);
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() != kTempPrefix.size() + 6 || !name.starts_with(kTempPrefix)) continue;
    std::error_code timeError;
    const auto written = fs::last_write_time(it->path(), timeError);
    if (!timeError && written < limit) fs::remove(it->path(), timeError);
  }
}

void SyncFolder(const std::string& folder) {
  TFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.Ok()) ::fsync(fd.Get());
}

}  // namespace

std::string CryptSettingsText(std::string_view bytes, std::string_view keyString) {
  std::array<std::uint8_t, EVP_MAX_MD_SIZE> digest{};
  unsigned int digestLength = 0;
  if (EVP_Digest(keyString.data(), keyString.size(), digest.data(), &digestLength, EVP_sha1(),
                 nullptr) != 1)
    return {};
  TRc4 cipher(std::span<const std::uint8_t>(digest.data(), digestLength));
  OPENSSL_cleanse(digest.data(), digest.size());
  std::string out(bytes);
  cipher.CryptBlocks(
      std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(out.data()), out.size()));
  return out;
}

bool SaveSettings(const std::string& fileName, const TMemIniFile& store,
                  std::string_view keyString) {
  namespace fs = std::filesystem;
  const fs::path target(fileName);
  const std::string folder =
      target.has_parent_path() ? target.parent_path().string() : std::string(".");

  // A settings file that is not writable stays as it is.
  struct stat st {};
  const bool exists = ::stat(fileName.c_str(), &st) == 0;
  if (exists && ::access(fileName.c_str(), W_OK) != 0) return false;

  // The copy of the previous file; the new file never depends on it.
  if (exists && S_ISREG(st.st_mode)) {
    std::string previous;
    if (ReadAll(fileName, previous)) WritePrivateFile(folder + "/settings.temp", previous);
  }

  std::string plain = store.GetText();
  TWiped wipePlain(plain);
  const std::string cipherText = CryptSettingsText(plain, keyString);
  if (cipherText.size() != plain.size()) return false;

  // Written aside and renamed over the file: a crash leaves the old file or the new one.
  std::string temp = folder + "/" + std::string(kTempPrefix) + "XXXXXX";
  TFd fd(::mkstemp(temp.data()));
  if (!fd.Ok()) return false;
  bool ok =
      ::fchmod(fd.Get(), 0600) == 0 && WriteAll(fd.Get(), cipherText) && ::fsync(fd.Get()) == 0;
  ok = fd.Close() && ok;
  ok = ok && ::rename(temp.c_str(), fileName.c_str()) == 0;
  if (!ok) {
    ::unlink(temp.c_str());
    return false;
  }
  SyncFolder(folder);
  RemoveStaleTempFiles(folder);
  return true;
}

bool LoadSettings(const std::string& fileName, TMemIniFile& store, std::string_view keyString) {
  std::string bytes;
  if (!ReadAll(fileName, bytes)) return false;
  std::string plain = CryptSettingsText(bytes, keyString);
  TWiped wipePlain(plain);
  if (plain.size() != bytes.size()) return false;
  store.SetText(plain);
  return true;
}

bool SaveSettings(const std::string& fileName, const TMemIniFile& store) {
  std::string key = GetSettingsKey();
  TWiped wipeKey(key);
  return SaveSettings(fileName, store, key);
}

bool LoadSettings(const std::string& fileName, TMemIniFile& store) {
  std::string key = GetSettingsKey();
  TWiped wipeKey(key);
  return LoadSettings(fileName, store, key);
}

}  // namespace orvena
