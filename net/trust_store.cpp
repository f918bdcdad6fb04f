#include "net/trust_store.h"

#include <dirent.h>
#include <fcntl.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string_view>
#include <vector>

#include "net/curl_library.h"

namespace orvena {

namespace {

struct TX509Free {
  void operator()(X509* cert) const { X509_free(cert); }
};
using TCert = std::unique_ptr<X509, TX509Free>;

std::shared_ptr<X509_STORE> NewStore() {
  return std::shared_ptr<X509_STORE>(X509_STORE_new(), [](X509_STORE* s) { X509_STORE_free(s); });
}

// Every certificate of a PEM text; a text without one gives none.
std::vector<TCert> ParsePem(const std::string& pem) {
  std::vector<TCert> certs;
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  if (!bio) return certs;
  while (X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) certs.emplace_back(cert);
  BIO_free(bio);
  ERR_clear_error();  // the end of the text leaves a "no start line" entry
  return certs;
}

// The whole of a regular file, or the reason it cannot be had.
bool ReadRegularFile(const std::string& path, std::string& text, std::string& error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    error = "not a regular file";
    ::close(fd);
    return false;
  }
  char buffer[65536];
  for (;;) {
    const auto n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = std::strerror(errno);
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return true;
}

std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// A name OpenSSL's folder lookup opens: eight hex digits of the subject's hash, ".", a number.
bool IsHashedName(std::string_view name) {
  if (name.size() < 10 || name[8] != '.') return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    const bool ok = i < 8 ? (std::isxdigit(static_cast<unsigned char>(c)) != 0)
                          : i == 8 || (c >= '0' && c <= '9');
    if (!ok) return false;
  }
  return true;
}

// Whether any folder of the list holds hashed roots, so that a lookup there can find one.
bool HasHashedRoots(std::string_view folders) {
  while (!folders.empty()) {
    const auto colon = folders.find(':');
    const std::string folder(folders.substr(0, colon));
    folders = colon == std::string_view::npos ? std::string_view() : folders.substr(colon + 1);
    if (folder.empty()) continue;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) continue;
    bool found = false;
    while (const dirent* entry = ::readdir(dir))
      if (IsHashedName(entry->d_name)) {
        found = true;
        break;
      }
    ::closedir(dir);
    if (found) return true;
  }
  return false;
}

// The system's roots as a store needs them: the hashed folder, looked up lazily during
// verification, or else the bundle's certificates, parsed once.
struct TSystemRootSource {
  std::string Folder;
  std::vector<TCert> BundleRoots;

  explicit TSystemRootSource(const TSystemRoots& roots) {
    if (HasHashedRoots(roots.Folder)) {
      Folder = roots.Folder;
      return;
    }
    std::string pem, error;
    if (!roots.Bundle.empty() && ReadRegularFile(roots.Bundle, pem, error))
      BundleRoots = ParsePem(pem);
  }
};

TTrustStore MakeStore(const TSystemRootSource& system, const std::string& caFile) {
  std::vector<TCert> extra;
  if (!caFile.empty()) {
    std::string pem, error;
    if (!ReadRegularFile(caFile, pem, error)) return {nullptr, caFile + ": " + error};
    extra = ParsePem(pem);
    if (extra.empty()) return {nullptr, caFile + ": no PEM certificate in it"};
  }

  auto store = NewStore();
  if (!store) return {nullptr, "no memory for the trust store"};
  for (const auto& cert : system.BundleRoots) X509_STORE_add_cert(store.get(), cert.get());
  if (!system.Folder.empty()) X509_STORE_load_path(store.get(), system.Folder.c_str());
  for (const auto& cert : extra) X509_STORE_add_cert(store.get(), cert.get());
  ERR_clear_error();  // a root given twice is no error here
  // What the HTTP client sets on the store it fills itself, so verification stays the same.
  X509_STORE_set_flags(store.get(), X509_V_FLAG_TRUSTED_FIRST | X509_V_FLAG_PARTIAL_CHAIN);
  return {store, {}};
}

class TTrustStores {
 public:
  TTrustStore For(const std::string& caFile) {
    std::lock_guard lock(mutex_);
    if (const auto it = stores_.find(caFile); it != stores_.end()) return {it->second, {}};
    if (!system_) system_ = std::make_unique<TSystemRootSource>(FindSystemRoots());
    auto trust = MakeStore(*system_, caFile);
    if (trust.Store) stores_.emplace(caFile, trust.Store);
    return trust;
  }

 private:
  std::mutex mutex_;
  std::unique_ptr<TSystemRootSource> system_;
  std::map<std::string, std::shared_ptr<X509_STORE>> stores_;
};

}  // namespace

TSystemRoots FindSystemRoots() {
  TSystemRoots roots{Variable(X509_get_default_cert_dir_env()),
                     Variable(X509_get_default_cert_file_env())};
  // Without the client library its configured places are unknown; OpenSSL's defaults remain.
  const TCurlLibrary* curl = roots.Folder.empty() || roots.Bundle.empty() ? CurlLibrary() : nullptr;
  if (curl) {
    if (CURL* probe = curl->EasyInit()) {
      char* folder = nullptr;
      char* bundle = nullptr;
      curl->EasyGetinfo(probe, CURLINFO_CAPATH, &folder);
      curl->EasyGetinfo(probe, CURLINFO_CAINFO, &bundle);
      if (roots.Folder.empty() && folder) roots.Folder = folder;
      if (roots.Bundle.empty() && bundle) roots.Bundle = bundle;
      curl->EasyCleanup(probe);
    }
  }
  if (roots.Folder.empty()) roots.Folder = X509_get_default_cert_dir();
  if (roots.Bundle.empty()) roots.Bundle = X509_get_default_cert_file();
  return roots;
}

TTrustStore TrustStoreFor(const std::string& caFile) {
  static TTrustStores stores;
  return stores.For(caFile);
}

TTrustStore MakeTrustStore(const TSystemRoots& roots, const std::string& caFile) {
  return MakeStore(TSystemRootSource(roots), caFile);
}

}  // namespace orvena
