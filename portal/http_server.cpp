#include "portal/http_server.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace orvena {

namespace {

constexpr std::size_t kMaxHeaderBytes = 64 * 1024;
constexpr std::size_t kMaxBodyBytes = 4 * 1024 * 1024;

bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

std::string Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return std::string(s);
}

const char* ReasonPhrase(int status) {
  switch (status) {
    case 100:
      return "Continue";
    case 200:
      return "OK";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 303:
      return "See Other";
    case 304:
      return "Not Modified";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 408:
      return "Request Timeout";
    case 413:
      return "Payload Too Large";
    case 429:
      return "Too Many Requests";
    case 500:
      return "Internal Server Error";
    case 501:
      return "Not Implemented";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    case 504:
      return "Gateway Timeout";
    default:
      return "Status";
  }
}

template <class T>
struct TSslFree {
  void operator()(T* p) const;
};
template <>
void TSslFree<BIO>::operator()(BIO* p) const {
  BIO_free_all(p);
}
template <>
void TSslFree<X509>::operator()(X509* p) const {
  X509_free(p);
}
template <>
void TSslFree<EVP_PKEY>::operator()(EVP_PKEY* p) const {
  EVP_PKEY_free(p);
}

SSL_CTX* MakeContext(const TTlsIdentity& identity) {
  SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
  if (!ctx) throw std::runtime_error("TLS context cannot be made");
  std::unique_ptr<BIO, TSslFree<BIO>> certBio(BIO_new_mem_buf(
      identity.ServerCertPem.data(), static_cast<int>(identity.ServerCertPem.size())));
  std::unique_ptr<X509, TSslFree<X509>> cert(
      PEM_read_bio_X509(certBio.get(), nullptr, nullptr, nullptr));
  std::unique_ptr<BIO, TSslFree<BIO>> keyBio(BIO_new_mem_buf(
      identity.ServerKeyPem.data(), static_cast<int>(identity.ServerKeyPem.size())));
  std::unique_ptr<EVP_PKEY, TSslFree<EVP_PKEY>> key(
      PEM_read_bio_PrivateKey(keyBio.get(), nullptr, nullptr, nullptr));
  if (!cert || !key || SSL_CTX_use_certificate(ctx, cert.get()) != 1 ||
      SSL_CTX_use_PrivateKey(ctx, key.get()) != 1 || SSL_CTX_check_private_key(ctx) != 1) {
    SSL_CTX_free(ctx);
    throw std::runtime_error("TLS identity cannot be loaded");
  }
  return ctx;
}

}  // namespace

std::string THttpRequest::Header(std::string_view name) const {
  for (const auto& [k, v] : Headers)
    if (EqualsNoCase(k, name)) return v;
  return {};
}

struct THttpServer::TConnection {
  int Fd = -1;
  SSL* Ssl = nullptr;
  std::thread Thread;
  std::atomic<bool> Done{false};

  long Read(char* buf, std::size_t n) {
    if (Ssl) {
      const int r = SSL_read(Ssl, buf, static_cast<int>(std::min<std::size_t>(n, 1 << 20)));
      return r > 0 ? r : -1;
    }
    const auto r = ::recv(Fd, buf, n, 0);
    return r > 0 ? static_cast<long>(r) : -1;
  }

  bool WriteAll(std::string_view data) {
    while (!data.empty()) {
      long w;
      if (Ssl) {
        const int r = SSL_write(Ssl, data.data(),
                                static_cast<int>(std::min<std::size_t>(data.size(), 1 << 20)));
        w = r > 0 ? r : -1;
      } else {
        const auto r = ::send(Fd, data.data(), data.size(), MSG_NOSIGNAL);
        w = r > 0 ? static_cast<long>(r) : -1;
      }
      if (w <= 0) return false;
      data.remove_prefix(static_cast<std::size_t>(w));
    }
    return true;
  }
};

void THttpServer::TSslCtxDeleter::operator()(void* ctx) const {
  SSL_CTX_free(static_cast<SSL_CTX*>(ctx));
}

THttpServer::THttpServer(THandler handler, TLogger logger, const TTlsIdentity* tls)
    : Handler_(std::move(handler)), Logger_(std::move(logger)) {
  if (tls) Ctx_.reset(MakeContext(*tls));
}

THttpServer::~THttpServer() {
  Stop();
  if (ListenFd_ >= 0) ::close(ListenFd_);
}

std::optional<std::string> THttpServer::Listen(const std::string& address, int port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV | AI_PASSIVE;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  if (const int rc = getaddrinfo(address.c_str(), service.c_str(), &hints, &found); rc != 0)
    return "address " + address + " is not usable: " + gai_strerror(rc);
  std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> guard(found, &freeaddrinfo);

  const int fd = ::socket(found->ai_family, found->ai_socktype | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::string("socket: ") + std::strerror(errno);
  const int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (::bind(fd, found->ai_addr, found->ai_addrlen) != 0 || ::listen(fd, 64) != 0) {
    const std::string err = std::strerror(errno);
    ::close(fd);
    return "cannot listen on " + address + ":" + service + ": " + err;
  }
  sockaddr_storage bound{};
  socklen_t len = sizeof bound;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &len);
  Port_ = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                                            : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
  ListenFd_ = fd;
  return std::nullopt;
}

void THttpServer::Start() {
  AcceptThread_ = std::thread([this] { AcceptLoop(); });
}

void THttpServer::Stop() {
  if (Stopping_.exchange(true)) return;
  StopSignal_.notify_all();
  if (AcceptThread_.joinable()) AcceptThread_.join();
  std::list<std::unique_ptr<TConnection>> conns;
  {
    std::lock_guard lock(Mutex_);
    for (auto& c : Connections_) ::shutdown(c->Fd, SHUT_RDWR);
    conns.swap(Connections_);
  }
  for (auto& c : conns) {
    if (c->Thread.joinable()) c->Thread.join();
    ::close(c->Fd);
  }
}

bool THttpServer::WaitOrStop(std::chrono::milliseconds delay) {
  if (delay.count() <= 0) return !Stopping_;
  std::unique_lock lock(Mutex_);
  return !StopSignal_.wait_for(lock, delay, [this] { return Stopping_.load(); });
}

void THttpServer::ReapFinished() {
  std::list<std::unique_ptr<TConnection>> finished;
  {
    std::lock_guard lock(Mutex_);
    for (auto it = Connections_.begin(); it != Connections_.end();) {
      if ((*it)->Done) {
        finished.push_back(std::move(*it));
        it = Connections_.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto& c : finished) {
    if (c->Thread.joinable()) c->Thread.join();
    ::close(c->Fd);
  }
}

void THttpServer::AcceptLoop() {
  while (!Stopping_) {
    pollfd pfd{ListenFd_, POLLIN, 0};
    if (::poll(&pfd, 1, 100) <= 0) {
      ReapFinished();
      continue;
    }
    const int fd = ::accept4(ListenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    timeval tv{60, 0};  // idle keep-alive connections end after a minute
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    auto conn = std::make_unique<TConnection>();
    conn->Fd = fd;
    TConnection* raw = conn.get();
    {
      std::lock_guard lock(Mutex_);
      Connections_.push_back(std::move(conn));
    }
    raw->Thread = std::thread([this, raw] {
      Serve(*raw);
      raw->Done = true;
    });
    ReapFinished();
  }
}

void THttpServer::Serve(TConnection& conn) {
  if (Ctx_) {
    conn.Ssl = SSL_new(static_cast<SSL_CTX*>(Ctx_.get()));
    if (!conn.Ssl) return;
    SSL_set_fd(conn.Ssl, conn.Fd);
    if (SSL_accept(conn.Ssl) != 1) {
      ERR_clear_error();
      SSL_free(conn.Ssl);
      conn.Ssl = nullptr;
      ::shutdown(conn.Fd, SHUT_RDWR);
      return;
    }
  }
  std::string buffer;
  bool keepAlive = true;
  bool dropped = false;
  char chunk[16384];
  while (keepAlive && !Stopping_) {
    // Request line and headers.
    std::size_t headerEnd;
    while ((headerEnd = buffer.find("\r\n\r\n")) == std::string::npos) {
      if (buffer.size() > kMaxHeaderBytes) break;
      const long n = conn.Read(chunk, sizeof chunk);
      if (n <= 0) {
        keepAlive = false;
        break;
      }
      buffer.append(chunk, static_cast<std::size_t>(n));
    }
    if (!keepAlive || headerEnd == std::string::npos) break;

    THttpRequest req;
    const std::string head = buffer.substr(0, headerEnd);
    buffer.erase(0, headerEnd + 4);
    const auto lineEnd = head.find("\r\n");
    const std::string requestLine = head.substr(0, lineEnd);
    const auto sp1 = requestLine.find(' ');
    const auto sp2 = requestLine.rfind(' ');
    if (sp1 == std::string::npos || sp2 == sp1) break;
    req.Method = requestLine.substr(0, sp1);
    req.Target = requestLine.substr(sp1 + 1, sp2 - sp1 - 1);
    const std::string version = requestLine.substr(sp2 + 1);
    const auto q = req.Target.find('?');
    req.Path = req.Target.substr(0, q);
    if (q != std::string::npos) req.Query = req.Target.substr(q + 1);
    std::size_t pos = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
    while (pos < head.size()) {
      auto end = head.find("\r\n", pos);
      if (end == std::string::npos) end = head.size();
      const std::string line = head.substr(pos, end - pos);
      const auto colon = line.find(':');
      if (colon != std::string::npos)
        req.Headers.emplace_back(Trim(line.substr(0, colon)), Trim(line.substr(colon + 1)));
      pos = end + 2;
    }
    const std::string connection = req.Header("Connection");
    keepAlive = version == "HTTP/1.1" ? !EqualsNoCase(connection, "close")
                                      : EqualsNoCase(connection, "keep-alive");

    // Body, by Content-Length only: the clients here never send chunked bodies.
    std::size_t length = 0;
    if (const auto cl = req.Header("Content-Length"); !cl.empty()) {
      try {
        length = std::stoul(cl);
      } catch (...) {
        break;
      }
    }
    if (length > kMaxBodyBytes || !req.Header("Transfer-Encoding").empty()) break;
    if (length > 0 && EqualsNoCase(req.Header("Expect"), "100-continue") &&
        !conn.WriteAll("HTTP/1.1 100 Continue\r\n\r\n"))
      break;
    while (buffer.size() < length) {
      const long n = conn.Read(chunk, sizeof chunk);
      if (n <= 0) break;
      buffer.append(chunk, static_cast<std::size_t>(n));
    }
    if (buffer.size() < length) break;
    req.Body = buffer.substr(0, length);
    buffer.erase(0, length);

    THttpResponse res = Handler_(req);
    if (!WaitOrStop(res.Delay)) break;
    if (res.Drop) {
      Logger_(req, res);
      dropped = true;
      break;
    }

    std::string out =
        "HTTP/1.1 " + std::to_string(res.Status) + " " + ReasonPhrase(res.Status) + "\r\n";
    for (const auto& [k, v] : res.Headers) out += k + ": " + v + "\r\n";
    const bool chunked = res.ChunkBytes > 0;
    if (chunked)
      out += "Transfer-Encoding: chunked\r\n";
    else
      out += "Content-Length: " + std::to_string(res.Body.size()) + "\r\n";
    out += keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
    // Logged before sending, so that a client holding the answer finds its line in the log.
    Logger_(req, res);
    bool ok;
    if (!chunked) {
      ok = conn.WriteAll(out + res.Body);
    } else {
      ok = conn.WriteAll(out);
      for (std::size_t at = 0; ok && at < res.Body.size(); at += res.ChunkBytes) {
        const auto piece = std::string_view(res.Body).substr(at, res.ChunkBytes);
        char size[32];
        std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
        ok = conn.WriteAll(std::string(size) + std::string(piece) + "\r\n");
        if (ok && at + res.ChunkBytes < res.Body.size()) ok = WaitOrStop(res.ChunkInterval);
      }
      ok = ok && conn.WriteAll("0\r\n\r\n");
    }
    if (!ok) break;
  }
  if (conn.Ssl) {
    if (!dropped && !Stopping_) SSL_shutdown(conn.Ssl);
    SSL_free(conn.Ssl);
    conn.Ssl = nullptr;
  }
  ::shutdown(conn.Fd, SHUT_RDWR);
}

}  // namespace orvena
