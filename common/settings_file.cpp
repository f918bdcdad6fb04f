#include "common/settings_file.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <span>

#include "common/digest.h"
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

std::string Failure(std::string_view what, const std::string& path, int error) {
  return std::string(what) + " " + path + ": " + std::strerror(error);
}

std::string FolderOf(const std::string& fileName) {
  const std::filesystem::path path(fileName);
  return path.has_parent_path() ? path.parent_path().string() : std::string(".");
}

std::string NameOf(const std::string& fileName) {
  return std::filesystem::path(fileName).filename().string();
}

// Opening never waits: a named pipe would block an open for reading until a writer came.
constexpr int kOpenFlags = O_CLOEXEC | O_NONBLOCK | O_NOCTTY;

// Reads a regular file whole.
TSettingsResult ReadAll(const std::string& fileName, bool followLinks, std::string& bytes) {
  TFd fd(::open(fileName.c_str(), O_RDONLY | kOpenFlags | (followLinks ? 0 : O_NOFOLLOW)));
  if (!fd.Ok()) {
    if (errno == ENOENT) return {TSettingsResult::TStatus::Missing, {}};
    if (errno == ELOOP && !followLinks)
      return TSettingsResult::Fail(fileName + " is a symbolic link");
    return TSettingsResult::Fail(Failure("cannot open", fileName, errno));
  }
  struct stat st {};
  if (::fstat(fd.Get(), &st) != 0)
    return TSettingsResult::Fail(Failure("cannot read", fileName, errno));
  if (!S_ISREG(st.st_mode)) return TSettingsResult::Fail(fileName + " is not a regular file");
  std::string out;
  out.reserve(static_cast<std::size_t>(st.st_size));
  std::array<char, 16384> buffer{};
  for (;;) {
    const ssize_t n = ::read(fd.Get(), buffer.data(), buffer.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      OPENSSL_cleanse(buffer.data(), buffer.size());
      if (!out.empty()) OPENSSL_cleanse(out.data(), out.size());
      return TSettingsResult::Fail(Failure("cannot read", fileName, error));
    }
    if (n == 0) break;
    out.append(buffer.data(), static_cast<std::size_t>(n));
  }
  OPENSSL_cleanse(buffer.data(), buffer.size());
  bytes = std::move(out);
  return {};
}

// The temporary files of a save: "." + the file's name + "." + six characters.
std::string TempPrefix(const std::string& name) {
  return "." + name + ".";
}

// Removes what saves killed before their rename left behind. Only old files go, so that a
// save of another running copy is left alone.
void RemoveStaleTempFiles(const std::string& folder, const std::string& name) {
  namespace fs = std::filesystem;
  const std::string prefix = TempPrefix(name);
  std::error_code ec;
  const auto limit = fs::file_time_type::clock::now() - std::chrono::hours(1);
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string entry = it->path().filename().string();
    if (entry.size() != prefix.size() + 6 || !entry.starts_with(prefix)) continue;
    std::error_code timeError;
    const auto written = fs::last_write_time(it->path(), timeError);
    if (!timeError && written < limit) fs::remove(it->path(), timeError);
  }
}

void SyncFolder(const std::string& folder) {
  TFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.Ok()) ::fsync(fd.Get());
}

// Writes bytes to a new private file beside `target` and renames it over `target`, which
// replaces a link of that name rather than writing through it.
TSettingsResult ReplaceFile(const std::string& target, std::string_view bytes, bool sync) {
  const std::string folder = FolderOf(target);
  std::string temp = folder + "/" + TempPrefix(NameOf(target)) + "XXXXXX";
  TFd fd(::mkostemp(temp.data(), O_CLOEXEC));
  if (!fd.Ok()) return TSettingsResult::Fail(Failure("cannot create a file in", folder, errno));
  std::string error;
  if (::fchmod(fd.Get(), 0600) != 0 || !WriteAll(fd.Get(), bytes) ||
      (sync && ::fsync(fd.Get()) != 0))
    error = Failure("cannot write", temp, errno);
  if (!fd.Close() && error.empty()) error = Failure("cannot write", temp, errno);
  if (error.empty() && ::rename(temp.c_str(), target.c_str()) != 0)
    error = Failure("cannot replace", target, errno);
  if (!error.empty()) {
    ::unlink(temp.c_str());
    return TSettingsResult::Fail(std::move(error));
  }
  if (sync) SyncFolder(folder);
  return {};
}

// Writes bytes over an existing regular file, for a folder that takes no new file. A crash
// in between leaves a mixed file, which the backup written before makes good.
TSettingsResult WriteInPlace(const std::string& target, std::string_view bytes, bool followLinks) {
  TFd fd(::open(target.c_str(), O_WRONLY | kOpenFlags | (followLinks ? 0 : O_NOFOLLOW)));
  if (!fd.Ok()) return TSettingsResult::Fail(Failure("cannot write", target, errno));
  struct stat st {};
  if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode))
    return TSettingsResult::Fail(target + " is not a regular file");
  // Tightened where we may; a file of another owner that we may write keeps its mode.
  if ((st.st_mode & 077) != 0) ::fchmod(fd.Get(), 0600);
  if (!WriteAll(fd.Get(), bytes) || ::ftruncate(fd.Get(), static_cast<off_t>(bytes.size())) != 0 ||
      ::fsync(fd.Get()) != 0)
    return TSettingsResult::Fail(Failure("cannot write", target, errno));
  if (!fd.Close()) return TSettingsResult::Fail(Failure("cannot write", target, errno));
  return {};
}

// The file a save writes: a symbolic link is followed to its target, also one that does
// not exist yet, so that the link stays.
TSettingsResult SaveTarget(const std::string& fileName, std::string& target) {
  target = fileName;
  for (int hops = 0;; ++hops) {
    struct stat st {};
    if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return {};
    if (hops == 40) return TSettingsResult::Fail(Failure("cannot follow", fileName, ELOOP));
    std::array<char, 4096> link{};
    const ssize_t n = ::readlink(target.c_str(), link.data(), link.size());
    if (n < 0 || static_cast<std::size_t>(n) >= link.size())
      return TSettingsResult::Fail(
          Failure("cannot follow", fileName, n < 0 ? errno : ENAMETOOLONG));
    const std::string next(link.data(), static_cast<std::size_t>(n));
    target = next.front() == '/' ? next : FolderOf(target) + "/" + next;
  }
}

void SyncFile(const std::string& fileName) {
  TFd fd(::open(fileName.c_str(), O_RDONLY | kOpenFlags | O_NOFOLLOW));
  if (fd.Ok()) ::fsync(fd.Get());
}

}  // namespace

std::string CryptSettingsText(std::string_view bytes, std::string_view keyString) {
  std::array<std::uint8_t, 20> digest = Sha1(keyString);
  TRc4 cipher(digest);
  OPENSSL_cleanse(digest.data(), digest.size());
  std::string out(bytes);
  cipher.CryptBlocks(
      std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(out.data()), out.size()));
  return out;
}

std::string BackupFileName(const std::string& settingsFile) {
  return FolderOf(settingsFile) + "/settings.temp";
}

TSettingsResult SaveSettings(const std::string& fileName, const TMemIniFile& store,
                             std::string_view keyString) {
  std::string target;
  if (TSettingsResult r = SaveTarget(fileName, target); !r) return r;

  // A settings file that is not writable stays as it is.
  struct stat st {};
  const bool exists = ::stat(target.c_str(), &st) == 0;
  if (exists && ::access(target.c_str(), W_OK) != 0)
    return TSettingsResult::Fail(Failure("cannot write", target, errno));

  // The copy of the previous file; the new file never depends on it.
  std::string previous;
  TWiped wipePrevious(previous);
  bool havePrevious = false;
  bool backupMade = false;
  const std::string backup = BackupFileName(fileName);
  if (exists && S_ISREG(st.st_mode) && ReadAll(target, true, previous)) {
    havePrevious = true;
    backupMade = ReplaceFile(backup, previous, false) || WriteInPlace(backup, previous, false);
  }

  std::string plain = store.GetText();
  TWiped wipePlain(plain);
  const std::string cipherText = CryptSettingsText(plain, keyString);
  if (cipherText.size() != plain.size())
    return TSettingsResult::Fail("cannot encrypt the settings for " + target);

  // Written aside and renamed over the file: a crash leaves the old file or the new one.
  TSettingsResult replaced = ReplaceFile(target, cipherText, true);
  if (replaced) {
    RemoveStaleTempFiles(FolderOf(target), NameOf(target));
    RemoveStaleTempFiles(FolderOf(backup), NameOf(backup));
    return replaced;
  }
  if (!exists || !S_ISREG(st.st_mode)) return replaced;

  // The folder takes no new file, but the file itself may be written.
  if (backupMade) SyncFile(backup);
  const TSettingsResult inPlace = WriteInPlace(target, cipherText, true);
  if (inPlace) return inPlace;
  if (havePrevious) WriteInPlace(target, previous, true);
  return TSettingsResult::Fail(replaced.Error + "; " + inPlace.Error);
}

namespace {

TSettingsResult Decrypt(const std::string& fileName, TMemIniFile& store, std::string_view keyString,
                        bool followLinks) {
  std::string bytes;
  if (TSettingsResult r = ReadAll(fileName, followLinks, bytes); !r) return r;
  std::string plain = CryptSettingsText(bytes, keyString);
  TWiped wipePlain(plain);
  if (plain.size() != bytes.size())
    return TSettingsResult::Fail("cannot decrypt the settings of " + fileName);
  store.SetText(plain);
  return {};
}

}  // namespace

TSettingsResult LoadSettings(const std::string& fileName, TMemIniFile& store,
                             std::string_view keyString) {
  return Decrypt(fileName, store, keyString, true);
}

TSettingsResult SaveSettings(const std::string& fileName, const TMemIniFile& store) {
  std::string key = GetSettingsKey();
  TWiped wipeKey(key);
  return SaveSettings(fileName, store, key);
}

TSettingsResult LoadSettings(const std::string& fileName, TMemIniFile& store) {
  std::string key = GetSettingsKey();
  TWiped wipeKey(key);
  return LoadSettings(fileName, store, key);
}

TSettingsResult LoadBackup(const std::string& settingsFile, TMemIniFile& store) {
  std::string key = GetSettingsKey();
  TWiped wipeKey(key);
  return Decrypt(BackupFileName(settingsFile), store, key, false);
}

}  // namespace orvena
