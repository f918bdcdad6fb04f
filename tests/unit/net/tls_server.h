// A loopback HTTPS server (cpp-httplib) with a throwaway identity, recording what it was
// asked for.
#pragma once

#include <httplib.h>
#include <openssl/pem.h>

#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "portal/tls_identity.h"

namespace orvena::testing_support {

struct TSeenRequest {
  std::string Method;
  std::string Target;  // path and query as sent
  httplib::Headers Headers;
  std::string Body;
};

class TTlsServer {
 public:
  explicit TTlsServer(const std::vector<std::string>& names)
      : identity_(MakeTlsIdentity(names)),
        cert_(ReadPem(identity_.ServerCertPem, true)),
        key_(ReadPem(identity_.ServerKeyPem, false)),
        server_(static_cast<X509*>(cert_), static_cast<EVP_PKEY*>(key_)) {
    if (!server_.is_valid()) throw std::runtime_error("TLS server setup failed");
    server_.set_logger([this](const httplib::Request& request, const httplib::Response&) {
      std::lock_guard lock(mutex_);
      seen_.push_back({request.method, request.target, request.headers, request.body});
    });
  }
  ~TTlsServer() {
    Stop();
    X509_free(static_cast<X509*>(cert_));
    EVP_PKEY_free(static_cast<EVP_PKEY*>(key_));
  }

  httplib::SSLServer& Http() { return server_; }
  const TTlsIdentity& Identity() const { return identity_; }

  int Start() {
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("bind failed");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    return port_;
  }
  void Stop() {
    if (thread_.joinable()) {
      server_.stop();
      thread_.join();
    }
  }
  int Port() const { return port_; }

  std::vector<TSeenRequest> Seen() {
    std::lock_guard lock(mutex_);
    return seen_;
  }
  void ClearSeen() {
    std::lock_guard lock(mutex_);
    seen_.clear();
  }

 private:
  static void* ReadPem(const std::string& pem, bool certificate) {
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    void* object =
        certificate ? static_cast<void*>(PEM_read_bio_X509(bio, nullptr, nullptr, nullptr))
                    : static_cast<void*>(PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr));
    BIO_free(bio);
    if (!object) throw std::runtime_error("cannot read PEM");
    return object;
  }

  TTlsIdentity identity_;
  void* cert_;
  void* key_;
  httplib::SSLServer server_;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::vector<TSeenRequest> seen_;
};

}  // namespace orvena::testing_support
