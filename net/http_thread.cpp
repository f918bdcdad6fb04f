#include "net/http_thread.h"

#include <curl/curl.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <sstream>
#include <system_error>

#include "net/charset_rule.h"
#include "net/cookie_manager.h"
#include "net/refresh_rule.h"
#include "net/traffic_log.h"

namespace orvena {

namespace {

constexpr int kMaxAttempts = 3;
constexpr long kMaxRedirects = 15;
// An endless chain of refreshes would hang the request; it ends like a redirect loop.
constexpr int kMaxRefreshes = kMaxRedirects;
constexpr long kConnectTimeoutMs = 10000;

constexpr const char* kUserAgent =
    "Mozilla/5.0 (Windows; U; Windows NT 5.1; sk; rv:1.8.1.1) Gecko/20061204 Firefox/2.0.0.1";
constexpr const char* kFixedHeaders[] = {
    "Accept: text/xml,application/xml,application/xhtml+xml,text/html;q=0.9,text/plain;q=0.8,"
    "image/png,*/*;q=0.5",
    "Accept-Language: sk,cs;q=0.8,en-us;q=0.5,en;q=0.3",
    "Accept-Charset: ISO-8859-1,utf-8;q=0.7,*;q=0.7",
    "Connection: keep-alive",
    "Keep-Alive: 300",
    // No "Expect: 100-continue" round trip before a form body.
    "Expect:",
};

void InitCurlOnce() {
  static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  (void)initialised;
}

struct TEasyDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct TSlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using TSlist = std::unique_ptr<curl_slist, TSlistDeleter>;

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    auto lower = [](char c) {
      return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    };
    if (lower(s[i]) != lower(prefix[i])) return false;
  }
  return true;
}

std::string_view TrimLineEnd(std::string_view line) {
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

void Append(TSlist& list, const std::string& line) {
  if (auto* grown = curl_slist_append(list.get(), line.c_str())) {
    (void)list.release();
    list.reset(grown);
  }
}

bool IsFollowedRedirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// What the client's callbacks of one attempt write into.
struct TTransfer {
  const std::atomic<bool>* Terminated = nullptr;
  const std::string* ExtraRoots = nullptr;
  TTrafficLog* Log = nullptr;
  std::string Body;
  std::string StatusLine;
  std::vector<std::string> SetCookies;
  // Sent bodies and received header blocks are logged as a whole, so that a form body is
  // masked even when it leaves in several pieces.
  std::string PendingSent;
  std::string PendingHeaders;
  int OpenConnections = 0;
  // Read time-out: the transfer ends when no byte has moved for this long.
  std::chrono::milliseconds ReadTimeout{30000};
  std::chrono::steady_clock::time_point LastActivity = std::chrono::steady_clock::now();
  curl_off_t LastDown = 0, LastUp = 0;
  bool Idle = false;

  void StartHop() {
    Body.clear();
    StatusLine.clear();
    SetCookies.clear();
    LastActivity = std::chrono::steady_clock::now();
    LastDown = LastUp = 0;
    Idle = false;
  }

  void FlushLog() {
    if (!Log) return;
    if (!PendingSent.empty()) Log->Sent(MaskFormBody(PendingSent));
    if (!PendingHeaders.empty()) Log->Recv(MaskHeaders(PendingHeaders));
    PendingSent.clear();
    PendingHeaders.clear();
  }
};

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto& t = *static_cast<TTransfer*>(user);
  if (*t.Terminated) return 0;  // aborts the transfer
  t.Body.append(data, size * count);
  return size * count;
}

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto& t = *static_cast<TTransfer*>(user);
  const std::string_view line(data, size * count);
  if (StartsWithNoCase(line, "HTTP/")) {
    t.StatusLine = std::string(TrimLineEnd(line));
    t.SetCookies.clear();  // an interim answer (100 Continue) sets nothing
  } else if (StartsWithNoCase(line, "set-cookie:")) {
    std::string_view value = TrimLineEnd(line.substr(11));
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
      value.remove_prefix(1);
    t.SetCookies.emplace_back(value);
  }
  return size * count;
}

int OnProgress(void* user, curl_off_t, curl_off_t down, curl_off_t, curl_off_t up) {
  auto& t = *static_cast<TTransfer*>(user);
  if (*t.Terminated) return 1;
  const auto now = std::chrono::steady_clock::now();
  if (down != t.LastDown || up != t.LastUp) {
    t.LastDown = down;
    t.LastUp = up;
    t.LastActivity = now;
  } else if (now - t.LastActivity >= t.ReadTimeout) {
    t.Idle = true;
    return 1;
  }
  return 0;
}

int OnDebug(CURL*, curl_infotype type, char* data, size_t size, void* user) {
  auto& t = *static_cast<TTransfer*>(user);
  if (!t.Log) return 0;
  const std::string_view bytes(data, size);
  switch (type) {
    case CURLINFO_TEXT:
      if (bytes.starts_with("Connected to ")) {
        t.FlushLog();
        ++t.OpenConnections;
        t.Log->Stat("Connected.");
      }
      break;
    case CURLINFO_HEADER_OUT:
      t.FlushLog();
      t.Log->Sent(MaskHeaders(bytes));
      break;
    case CURLINFO_DATA_OUT:
      if (!t.PendingHeaders.empty()) t.FlushLog();
      t.PendingSent.append(bytes);
      break;
    case CURLINFO_HEADER_IN:
      if (!t.PendingSent.empty()) t.FlushLog();
      t.PendingHeaders.append(bytes);
      if (bytes == "\r\n" || bytes == "\n") t.FlushLog();
      break;
    case CURLINFO_DATA_IN:
      t.FlushLog();
      t.Log->Recv(bytes);
      break;
    default:
      break;
  }
  return 0;
}

int OnCloseSocket(void* user, curl_socket_t socket) {
  auto& t = *static_cast<TTransfer*>(user);
  if (t.Log && t.OpenConnections > 0) {
    t.FlushLog();
    --t.OpenConnections;
    t.Log->Stat("Disconnected.");
  }
  return ::close(socket);
}

// The system's roots are loaded by the client; the configured CA file is added to them.
CURLcode AddExtraRoots(CURL*, void* sslContext, void* user) {
  const auto& pem = *static_cast<TTransfer*>(user)->ExtraRoots;
  if (pem.empty()) return CURLE_OK;
  X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslContext));
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  if (!bio) return CURLE_OUT_OF_MEMORY;
  while (X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
    X509_STORE_add_cert(store, cert);  // a root that is there already is no error here
    X509_free(cert);
  }
  ERR_clear_error();  // the end of the PEM text leaves a "no start line" entry
  BIO_free(bio);
  return CURLE_OK;
}

std::optional<std::string> ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

THttpThread::THttpThread(TUiThread& ui, TNetSettings settings)
    : Ui(ui), Settings(std::move(settings)) {}

THttpThread::~THttpThread() = default;

THttpThread* THttpThread::Get(std::unique_ptr<THttpThread> worker, std::string url) {
  return Begin(std::move(worker), std::move(url), THttpMethod::Get);
}

THttpThread* THttpThread::Post(std::unique_ptr<THttpThread> worker, std::string url) {
  return Begin(std::move(worker), std::move(url), THttpMethod::Post);
}

THttpThread* THttpThread::Begin(std::unique_ptr<THttpThread> worker, std::string url,
                                THttpMethod method) {
  THttpThread* self = worker.get();
  self->URL = std::move(url);
  self->Method = method;
  bool failed = false;
  self->startFailed_ = &failed;
  self->Start(std::move(worker));
  // The worker may be gone already (no OnDone): only its address is returned.
  return failed ? nullptr : self;
}

void THttpThread::Start(std::unique_ptr<THttpThread> self) {
  TUiThread& ui = Ui;
  ui.WorkerStarted();
  THttpThread* raw = self.release();  // owned by the thread from here on
  try {
    std::thread([raw, &ui] {
      std::unique_ptr<THttpThread> owner(raw);
      owner->workerThread_ = std::this_thread::get_id();
      owner->Execute();
      owner->ReportDone();
      owner.reset();
      ui.WorkerFinished();
    }).detach();
  } catch (const std::system_error& error) {
    std::unique_ptr<THttpThread> owner(raw);
    owner->FailureDetail = std::string("the worker thread could not be started: ") + error.what();
    if (owner->startFailed_) *owner->startFailed_ = true;
    owner->ReportDone();
    owner.reset();
    ui.WorkerFinished();
  }
}

void THttpThread::ReportDone() {
  if (!OnDone) return;
  if (std::this_thread::get_id() == workerThread_)
    Ui.Synchronize([this] { OnDone(*this, Success); });
  else
    OnDone(*this, Success);
}

void THttpThread::Execute() {
  InitCurlOnce();
  std::string extraRoots;
  if (!Settings.CaFile.empty()) {
    if (auto pem = ReadWholeFile(Settings.CaFile))
      extraRoots = std::move(*pem);
    else
      FailureDetail = "the CA file " + Settings.CaFile + " cannot be read";
  }
  int attempts = 0;
  int refreshes = 0;
  Success = false;
  for (;;) {
    switch (RunPass(extraRoots)) {
      case TPass::Done:
        Success = true;
        break;
      case TPass::Refresh:
        Success = false;
        if (++refreshes > kMaxRefreshes) {
          FailureDetail = "the page refreshes itself without end";
          refreshes = 0;
          ++attempts;
        }
        break;
      case TPass::Failed:
        Success = false;
        ++attempts;
        break;
    }
    if (Success || Terminated || attempts >= kMaxAttempts) break;
  }
}

THttpThread::TPass THttpThread::RunPass(const std::string& extraRoots) {
  // Declared before the client, so that the client's closing of its connection is logged.
  std::optional<TTrafficLog> log;
  if (Settings.TrafficLog) log.emplace(Settings.LogFolder, URL);

  TTransfer transfer;
  transfer.Terminated = &Terminated;
  transfer.ExtraRoots = &extraRoots;
  transfer.ReadTimeout = Settings.ReadTimeout;
  transfer.Log = log && log->IsOpen() ? &*log : nullptr;

  std::unique_ptr<CURL, TEasyDeleter> client(curl_easy_init());
  if (!client) {
    FailureDetail = "the HTTP client cannot be created";
    return TPass::Failed;
  }
  CURL* h = client.get();
  char errorText[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
#if LIBCURL_VERSION_NUM >= 0x075500
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
#else
  curl_easy_setopt(h, CURLOPT_PROTOCOLS, static_cast<long>(CURLPROTO_HTTP | CURLPROTO_HTTPS));
#endif
  curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "deflate, gzip");
  curl_easy_setopt(h, CURLOPT_USERAGENT, kUserAgent);
  // Redirects are followed here, hop by hop, so that every hop's cookies pass the store.
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, AddExtraRoots);
  curl_easy_setopt(h, CURLOPT_SSL_CTX_DATA, &transfer);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, OnProgress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &transfer);
  curl_easy_setopt(h, CURLOPT_CLOSESOCKETFUNCTION, OnCloseSocket);
  curl_easy_setopt(h, CURLOPT_CLOSESOCKETDATA, &transfer);
  if (transfer.Log) {
    curl_easy_setopt(h, CURLOPT_DEBUGFUNCTION, OnDebug);
    curl_easy_setopt(h, CURLOPT_DEBUGDATA, &transfer);
    curl_easy_setopt(h, CURLOPT_VERBOSE, 1L);
  }
  TSlist resolve;
  for (const auto& entry : Settings.Resolve) Append(resolve, entry);
  if (resolve) curl_easy_setopt(h, CURLOPT_RESOLVE, resolve.get());

  std::string url = URL;
  THttpMethod method = Method;
  for (long hop = 0;; ++hop) {
    transfer.StartHop();
    errorText[0] = '\0';

    TSlist headers;
    for (const char* line : kFixedHeaders) Append(headers, line);
    if (!Referer.empty()) Append(headers, "Referer: " + Referer);
    if (method == THttpMethod::Post)
      Append(headers, "Content-Type: application/x-www-form-urlencoded");
    if (CookieManager) {
      const auto cookies = CookieManager->CookieHeader(url);
      if (!cookies.empty()) Append(headers, "Cookie: " + cookies);
    }
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    if (method == THttpMethod::Post) {
      curl_easy_setopt(h, CURLOPT_POST, 1L);
      curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(PostData.size()));
      curl_easy_setopt(h, CURLOPT_POSTFIELDS, PostData.data());
    } else {
      curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    }

    const CURLcode rc = curl_easy_perform(h);
    transfer.FlushLog();
    // Every answer's cookies count, those of redirect hops and error pages included.
    if (CookieManager)
      for (const auto& setCookie : transfer.SetCookies)
        CookieManager->ReceiveSetCookie(url, setCookie);

    if (rc != CURLE_OK) {
      const std::string text = transfer.Idle  ? "no data arrived in time (read time-out)"
                               : errorText[0] ? errorText
                                              : curl_easy_strerror(rc);
      FailureDetail = text;
      long osError = 0;
      curl_easy_getinfo(h, CURLINFO_OS_ERRNO, &osError);
      const bool socketError = rc == CURLE_COULDNT_CONNECT || rc == CURLE_COULDNT_RESOLVE_HOST ||
                               rc == CURLE_COULDNT_RESOLVE_PROXY ||
                               ((rc == CURLE_SEND_ERROR || rc == CURLE_RECV_ERROR) && osError != 0);
      if (socketError) {
        ErrorMessage = text;
        ErrorCode = static_cast<int>(osError);
      }
      return TPass::Failed;
    }

    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    if (IsFollowedRedirect(status) && hop < kMaxRedirects) {
      char* next = nullptr;
      curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &next);
      if (next) {
        url = next;
        // The client's standard rules: 303 always, 301 and 302 after a POST, turn into GET.
        if (status == 303 || ((status == 301 || status == 302) && method == THttpMethod::Post))
          method = THttpMethod::Get;
        continue;
      }
    }
    if (status < 200 || status > 299) {
      ErrorMessage = transfer.StatusLine;
      ErrorCode = static_cast<int>(status);
      FailureDetail = transfer.StatusLine;
      return TPass::Failed;
    }

    Response = ApplyCharsetRule(transfer.Body);
    if (auto target = FindRefreshTarget(Response)) {
      URL = ResolveRefreshTarget(*target, URL);
      Method = THttpMethod::Get;
      return TPass::Refresh;
    }
    return TPass::Done;
  }
}

}  // namespace orvena
