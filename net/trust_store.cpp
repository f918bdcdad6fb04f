#include "net/trust_store.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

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

class TTrustStores {
 public:
  TTrustStore For(const std::string& caFile) {
    std::lock_guard lock(mutex_);
    if (const auto it = stores_.find(caFile); it != stores_.end()) return {it->second, {}};
    LoadSystemRootsOnce();

    std::vector<TCert> extra;
    if (!caFile.empty()) {
      std::string pem, error;
      if (!ReadRegularFile(caFile, pem, error)) return {nullptr, caFile + ": " + error};
      extra = ParsePem(pem);
      if (extra.empty()) return {nullptr, caFile + ": no PEM certificate in it"};
    }

    auto store = NewStore();
    if (!store) return {nullptr, "no memory for the trust store"};
    for (const auto& cert : systemRoots_) X509_STORE_add_cert(store.get(), cert.get());
    if (!systemPath_.empty()) X509_STORE_load_path(store.get(), systemPath_.c_str());
    for (const auto& cert : extra) X509_STORE_add_cert(store.get(), cert.get());
    ERR_clear_error();  // a root given twice is no error here
    // What the HTTP client sets on the store it fills itself, so verification stays the same.
    X509_STORE_set_flags(store.get(), X509_V_FLAG_TRUSTED_FIRST | X509_V_FLAG_PARTIAL_CHAIN);
    stores_.emplace(caFile, store);
    return {store, {}};
  }

 private:
  // The system's roots where the HTTP client was built to find them: a bundle (parsed now) and
  // a hashed folder (looked up lazily during verification).
  void LoadSystemRootsOnce() {
    if (systemLoaded_) return;
    systemLoaded_ = true;
    CURL* probe = curl_easy_init();
    if (!probe) return;
    char* bundle = nullptr;
    char* folder = nullptr;
    curl_easy_getinfo(probe, CURLINFO_CAINFO, &bundle);
    curl_easy_getinfo(probe, CURLINFO_CAPATH, &folder);
    if (folder) systemPath_ = folder;
    std::string pem, error;
    if (bundle && ReadRegularFile(bundle, pem, error)) systemRoots_ = ParsePem(pem);
    curl_easy_cleanup(probe);
  }

  std::mutex mutex_;
  bool systemLoaded_ = false;
  std::vector<TCert> systemRoots_;
  std::string systemPath_;
  std::map<std::string, std::shared_ptr<X509_STORE>> stores_;
};

}  // namespace

TTrustStore TrustStoreFor(const std::string& caFile) {
  static TTrustStores stores;
  return stores.For(caFile);
}

}  // namespace orvena
