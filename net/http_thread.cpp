#include "net/http_thread.h"

#include <curl/curl.h>
#include <linux/tcp.h>  // tcp_info with the byte counts, which netinet/tcp.h lacks
#include <netinet/in.h>
#include <openssl/crypto.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <system_error>

#include "common/text.h"
#include "net/body_decoder.h"
#include "net/charset_rule.h"
#include "net/cookie_manager.h"
#include "net/curl_library.h"
#include "net/refresh_rule.h"
#include "net/traffic_log.h"
#include "net/trust_store.h"
#include "net/url_parts.h"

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
    ("Accept: text/xml,application/xml,application/xhtml+xml,text/html;q=0.9,text/plain;q=0.8,"
     "image/png,*/*;q=0.5"),
    "Accept-Language: sk,cs;q=0.8,en-us;q=0.5,en;q=0.3",
    "Accept-Charset: ISO-8859-1,utf-8;q=0.7,*;q=0.7",
    // Bodies are decoded here, not by the client, so that a stream cut short is noticed.
    "Accept-Encoding: deflate, gzip",
    "Connection: keep-alive",
    "Keep-Alive: 300",
    // No "Expect: 100-continue" round trip before a form body.
    "Expect:",
};

// The causes a failed request reports, before the client's own words.
namespace cause {
constexpr std::string_view kUntrusted = "Certifikát servera nie je dôveryhodný"_w;
constexpr std::string_view kExpired = "Platnosť certifikátu servera vypršala"_w;
constexpr std::string_view kNotYetValid = "Certifikát servera ešte nie je platný"_w;
constexpr std::string_view kWrongName = "Názov servera nezodpovedá certifikátu"_w;
constexpr std::string_view kTimeout = "Server neodpovedá"_w;
constexpr std::string_view kRefused = "Server odmietol spojenie"_w;
constexpr std::string_view kNotFound = "Server sa nenašiel"_w;
constexpr std::string_view kNoConnection = "Spojenie so serverom sa nepodarilo nadviazať"_w;
constexpr std::string_view kTls = "Zabezpečené spojenie so serverom sa nepodarilo nadviazať"_w;
constexpr std::string_view kCaFile = "Súbor s dôveryhodnými certifikátmi sa nedá použiť"_w;
constexpr std::string_view kNoAnswer = "Server ukončil spojenie bez odpovede"_w;
constexpr std::string_view kBroken = "Spojenie so serverom sa prerušilo"_w;
constexpr std::string_view kIncomplete = "Odpoveď servera je neúplná"_w;
constexpr std::string_view kUndecodable = "Odpoveď servera sa nedá rozbaliť"_w;
constexpr std::string_view kTooBig = "Odpoveď servera je väčšia, ako je povolené"_w;
constexpr std::string_view kBadHeader = "Hlavička požiadavky obsahuje riadiace znaky"_w;
constexpr std::string_view kBadAddress = "Adresa je chybná"_w;
constexpr std::string_view kEndlessRefresh = "Stránka sa obnovuje bez konca"_w;
constexpr std::string_view kNotStarted = "Požiadavku sa nepodarilo spustiť"_w;
constexpr std::string_view kOther = "Spojenie so serverom zlyhalo"_w;
}  // namespace cause

// Both hold only what the loaded library made, so the library is there when they free it.
struct TEasyDeleter {
  void operator()(CURL* handle) const { CurlLibrary()->EasyCleanup(handle); }
};
struct TSlistDeleter {
  void operator()(curl_slist* list) const { CurlLibrary()->SlistFreeAll(list); }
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
  if (auto* grown = CurlLibrary()->SlistAppend(list.get(), line.c_str())) {
    (void)list.release();
    list.reset(grown);
  }
}

bool IsFollowedRedirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// A header value with a control character would end the header line early or add one; it is
// never sent. A tab is an ordinary blank in a header value.
bool HasControlCharacter(std::string_view value) {
  return std::any_of(value.begin(), value.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte < 0x20 && c != '\t') || byte == 0x7F;
  });
}

// "16 MiB", "512 KiB" or "1000 bytes": a cap as people read it.
std::string SizeText(std::size_t bytes) {
  if (bytes % (1024 * 1024) == 0) return std::to_string(bytes / (1024 * 1024)) + " MiB";
  if (bytes % 1024 == 0) return std::to_string(bytes / 1024) + " KiB";
  return std::to_string(bytes) + " bytes";
}

// How many bytes have arrived on a connection (TLS records and header bytes included), or
// nothing while it is still being made.
std::optional<std::uint64_t> BytesReceived(curl_socket_t socket) {
  constexpr std::uint8_t kSynSent = 2, kClose = 7;  // TCP_SYN_SENT, TCP_CLOSE
  tcp_info info{};
  socklen_t length = sizeof info;
  if (::getsockopt(socket, IPPROTO_TCP, TCP_INFO, &info, &length) != 0) return std::nullopt;
  if (info.tcpi_state == kSynSent || info.tcpi_state == kClose) return std::nullopt;
  return info.tcpi_bytes_received;
}

// What the client's callbacks of one attempt write into.
struct TTransfer {
  const std::atomic<bool>* Terminated = nullptr;
  const std::string* CaFile = nullptr;
  TTrafficLog* Log = nullptr;
  std::size_t MaxBody = kDefaultMaxPageSize;
  std::string Body;  // decoded
  std::string StatusLine;
  long Status = 0;
  std::string ContentEncoding;
  std::optional<std::uint64_t> ContentLength;
  std::vector<std::string> SetCookies;
  TBodyDecoder Decoder;
  bool KeepBody = false;           // a 2xx answer: its body is the page
  std::size_t DiscardedBytes = 0;  // the body of a redirect or an error answer
  // Why the client was stopped from inside a callback (a cause of the table above, and the
  // words after it); empty when it was not.
  std::string_view StopCause;
  std::string StopDetail;
  // Sent bodies and received header blocks are logged as a whole, so that a form body is
  // masked even when it leaves in several pieces.
  std::string PendingSent;
  std::string PendingHeaders;
  int OpenConnections = 0;
  struct TConnection {
    curl_socket_t Socket;
    std::optional<std::uint64_t> Received;  // set once seen established
  };
  std::vector<TConnection> Connections;  // the attempt's open sockets
  // Read time-out: once connected, the transfer ends when no byte has arrived for this long.
  std::chrono::milliseconds ReadTimeout{30000};
  std::chrono::steady_clock::time_point LastActivity = std::chrono::steady_clock::now();
  curl_off_t LastDown = 0, LastUp = 0;

  void StartHop() {
    Body.clear();
    StatusLine.clear();
    Status = 0;
    ContentEncoding.clear();
    ContentLength.reset();
    SetCookies.clear();
    KeepBody = false;
    DiscardedBytes = 0;
    StopCause = {};
    StopDetail.clear();
    LastActivity = std::chrono::steady_clock::now();
    LastDown = LastUp = 0;
  }

  void Stop(std::string_view why, std::string detail) {
    StopCause = why;
    StopDetail = std::move(detail);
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
  const std::string_view piece(data, size * count);
  const std::string limit = "more than " + SizeText(t.MaxBody) + " after decompression";
  if (!t.KeepBody) {
    // Not read, but not endless either.
    t.DiscardedBytes += piece.size();
    if (t.DiscardedBytes <= t.MaxBody) return piece.size();
    t.Stop(cause::kTooBig, limit);
    return 0;
  }
  const bool fed = t.Decoder.Feed(piece, [&](std::string_view decoded) {
    const std::size_t size = t.Body.size() + decoded.size();
    if (decoded.size() > t.MaxBody - t.Body.size()) {
      t.Stop(cause::kTooBig, limit);
      return false;
    }
    // Grown by doubling as usual, but never past the cap.
    if (size > t.Body.capacity())
      t.Body.reserve(std::min(t.MaxBody, std::max(size, 2 * t.Body.capacity())));
    t.Body.append(decoded);
    return true;
  });
  if (fed) return piece.size();
  if (t.StopCause.empty()) t.Stop(cause::kUndecodable, t.Decoder.Error());
  return 0;
}

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto& t = *static_cast<TTransfer*>(user);
  const std::string_view line(data, size * count);
  if (StartsWithNoCase(line, "HTTP/")) {
    t.StatusLine = std::string(TrimLineEnd(line));
    // An interim answer (100 Continue) sets nothing; the next status line starts afresh.
    t.SetCookies.clear();
    t.ContentEncoding.clear();
    t.ContentLength.reset();
    const auto blank = t.StatusLine.find(' ');
    t.Status = blank == std::string::npos ? 0 : std::atol(t.StatusLine.c_str() + blank + 1);
  } else if (StartsWithNoCase(line, "set-cookie:")) {
    std::string_view value = TrimLineEnd(line.substr(11));
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
      value.remove_prefix(1);
    t.SetCookies.emplace_back(value);
  } else if (StartsWithNoCase(line, "content-encoding:")) {
    t.ContentEncoding = std::string(TrimLineEnd(line.substr(17)));
  } else if (StartsWithNoCase(line, "content-length:")) {
    std::string_view value = TrimLineEnd(line.substr(15));
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
      value.remove_prefix(1);
    std::uint64_t length = 0;
    const auto* end = value.data() + value.size();
    if (std::from_chars(value.data(), end, length).ptr == end) t.ContentLength = length;
  } else if (TrimLineEnd(line).empty() && t.Status >= 200) {
    // The end of a final answer's headers: its body follows.
    t.KeepBody = t.Status <= 299;
    if (t.KeepBody && !t.Decoder.Start(t.ContentEncoding)) {
      t.Stop(cause::kUndecodable, t.Decoder.Error());
      return 0;
    }
    // A plain body says its size: one too large is refused before it comes, one that fits
    // gets its room at once.
    if (t.KeepBody && t.ContentLength && t.Decoder.Plain()) {
      if (*t.ContentLength > t.MaxBody) {
        t.Stop(cause::kTooBig, "the answer announces " + std::to_string(*t.ContentLength) +
                                   " bytes, more than " + SizeText(t.MaxBody));
        return 0;
      }
      t.Body.reserve(static_cast<std::size_t>(*t.ContentLength));
    }
  }
  return size * count;
}

int OnProgress(void* user, curl_off_t, curl_off_t down, curl_off_t, curl_off_t up) {
  auto& t = *static_cast<TTransfer*>(user);
  if (*t.Terminated) return 1;
  const auto now = std::chrono::steady_clock::now();
  // A form body still leaving counts as activity too.
  if (down != t.LastDown || up != t.LastUp) {
    t.LastDown = down;
    t.LastUp = up;
    t.LastActivity = now;
  }
  // The silence is counted on the wire from the moment a connection stands: the connect
  // time-out rules before that, and one byte of a header line is as good as a body byte.
  bool connected = false;
  for (auto& connection : t.Connections) {
    const auto received = BytesReceived(connection.Socket);
    if (!received) continue;
    connected = true;
    if (connection.Received != received) {
      connection.Received = received;
      t.LastActivity = now;
    }
  }
  if (!connected || now - t.LastActivity < t.ReadTimeout) return 0;
  t.Stop(cause::kTimeout,
         "no data arrived for " + std::to_string(t.ReadTimeout.count()) + " ms (read time-out)");
  return 1;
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

int OnSocketOpened(void* user, curl_socket_t socket, curlsocktype purpose) {
  if (purpose == CURLSOCKTYPE_IPCXN)
    static_cast<TTransfer*>(user)->Connections.push_back({socket, std::nullopt});
  return CURL_SOCKOPT_OK;
}

int OnCloseSocket(void* user, curl_socket_t socket) {
  auto& t = *static_cast<TTransfer*>(user);
  std::erase_if(t.Connections, [socket](const auto& c) { return c.Socket == socket; });
  if (t.Log && t.OpenConnections > 0) {
    t.FlushLog();
    --t.OpenConnections;
    t.Log->Stat("Disconnected.");
  }
  return ::close(socket);
}

// Every connection verifies against the process's one trust store: the system's roots and
// the configured CA file, parsed once. The client itself loads no roots (no CA file or path
// is set on it); it only sets on this store the flags the store carries already.
CURLcode UseTrustStore(CURL*, void* sslContext, void* user) {
  auto& t = *static_cast<TTransfer*>(user);
  const auto trust = TrustStoreFor(*t.CaFile);
  if (!trust.Store) {
    t.Stop(cause::kCaFile, trust.Error);
    return CURLE_SSL_CACERT_BADFILE;
  }
  SSL_CTX_set1_cert_store(static_cast<SSL_CTX*>(sslContext), trust.Store.get());
  return CURLE_OK;
}

// The cause of a failure that the client reports.
std::string_view CauseOf(CURLcode rc, long osError, long verifyResult) {
  switch (rc) {
    case CURLE_PEER_FAILED_VERIFICATION:
      switch (verifyResult) {
        // The client checks the name itself, after a chain that verified.
        case X509_V_OK:
        case X509_V_ERR_UNSPECIFIED:
        case X509_V_ERR_HOSTNAME_MISMATCH:
        case X509_V_ERR_IP_ADDRESS_MISMATCH:
          return cause::kWrongName;
        case X509_V_ERR_CERT_HAS_EXPIRED:
          return cause::kExpired;
        case X509_V_ERR_CERT_NOT_YET_VALID:
          return cause::kNotYetValid;
        default:
          return cause::kUntrusted;
      }
    case CURLE_SSL_CACERT_BADFILE:
      return cause::kCaFile;
    case CURLE_OPERATION_TIMEDOUT:
      return cause::kTimeout;
    case CURLE_COULDNT_RESOLVE_HOST:
      return cause::kNotFound;
    case CURLE_COULDNT_CONNECT:
      if (osError == ECONNREFUSED) return cause::kRefused;
      if (osError == ETIMEDOUT) return cause::kTimeout;
      return cause::kNoConnection;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ENGINE_INITFAILED:
      return cause::kTls;
    case CURLE_GOT_NOTHING:
      return cause::kNoAnswer;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
      return cause::kBroken;
    case CURLE_PARTIAL_FILE:
      return cause::kIncomplete;
    case CURLE_BAD_CONTENT_ENCODING:
      return cause::kUndecodable;
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
      return cause::kBadAddress;
    default:
      return cause::kOther;
  }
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
      // A traffic log is whole when the owner hears of the request; otherwise the last
      // connection is closed after the report, while the owner already goes on.
      if (owner->Settings.TrafficLog) owner->lastPass_.reset();
      owner->ReportDone();
      owner.reset();
      // OpenSSL's per-thread state would otherwise be freed after the owner learns the
      // worker is done, and a program that then exits races with that clean-up.
      OPENSSL_thread_stop();
      ui.WorkerFinished();
    }).detach();
  } catch (const std::system_error& error) {
    std::unique_ptr<THttpThread> owner(raw);
    owner->Fail(cause::kNotStarted, std::string("no thread: ") + error.what());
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

void THttpThread::Fail(std::string_view why, const std::string& detail) {
  ErrorMessage = std::string(why);
  if (!detail.empty()) ErrorMessage += ": " + detail;
  ErrorCode = 0;
  FailureDetail = detail.empty() ? ErrorMessage : detail;
}

void THttpThread::Execute() {
  int attempts = 0;
  int refreshes = 0;
  Success = false;
  if (std::string error; !CurlLibrary(&error)) {
    Fail(cause::kNotStarted, error);
    return;
  }
  if (HasControlCharacter(Referer)) {
    Fail(cause::kBadHeader, "Referer");
    return;
  }
  for (;;) {
    switch (RunPass()) {
      case TPass::Done:
        Success = true;
        break;
      case TPass::Refresh:
        Success = false;
        if (++refreshes > kMaxRefreshes) {
          Fail(cause::kEndlessRefresh,
               "more than " + std::to_string(kMaxRefreshes) + " refreshes in a row");
          refreshes = 0;
          ++attempts;
        }
        break;
      case TPass::Failed:
        Success = false;
        ++attempts;
        break;
      case TPass::Refused:
        Success = false;
        attempts = kMaxAttempts;
        break;
    }
    if (Success || Terminated || attempts >= kMaxAttempts) break;
  }
}

// One attempt's client and what its callbacks write into. The client goes first when it is
// freed, so that its closing of the connection still finds the transfer and the log.
struct THttpThread::TOpenPass {
  std::optional<TTrafficLog> Log;
  TTransfer Transfer;
  char ErrorText[CURL_ERROR_SIZE] = {};
  std::unique_ptr<CURL, TEasyDeleter> Client;
};

void THttpThread::TOpenPassDeleter::operator()(TOpenPass* pass) const {
  delete pass;
}

THttpThread::TPass THttpThread::RunPass() {
  // The previous attempt's connection is closed before this one opens its own.
  lastPass_.reset(new TOpenPass);
  TOpenPass& pass = *lastPass_;
  if (Settings.TrafficLog) pass.Log.emplace(Settings.LogFolder, URL);

  TTransfer& transfer = pass.Transfer;
  transfer.Terminated = &Terminated;
  transfer.CaFile = &Settings.CaFile;
  transfer.ReadTimeout = Settings.ReadTimeout;
  transfer.MaxBody = BodyLimit == TBodyLimit::Feed ? Settings.MaxFeedSize : Settings.MaxPageSize;
  transfer.Log = pass.Log && pass.Log->IsOpen() ? &*pass.Log : nullptr;

  const TCurlLibrary& curl = *CurlLibrary();  // Execute has seen it load
  pass.Client.reset(curl.EasyInit());
  CURL* h = pass.Client.get();
  if (!h) {
    Fail(cause::kNotStarted, "the HTTP client cannot be created");
    return TPass::Failed;
  }
  char* errorText = pass.ErrorText;
  curl.EasySetopt(h, CURLOPT_ERRORBUFFER, errorText);
  curl.EasySetopt(h, CURLOPT_NOSIGNAL, 1L);
#if LIBCURL_VERSION_NUM >= 0x075500
  curl.EasySetopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
#else
  curl.EasySetopt(h, CURLOPT_PROTOCOLS, static_cast<long>(CURLPROTO_HTTP | CURLPROTO_HTTPS));
#endif
  curl.EasySetopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  // Accept-Encoding is one of the fixed headers; the body arrives as sent and is decoded by
  // the transfer's own decoder.
  curl.EasySetopt(h, CURLOPT_HTTP_CONTENT_DECODING, 0L);
  curl.EasySetopt(h, CURLOPT_USERAGENT, kUserAgent);
  // Redirects are followed here, hop by hop, so that every hop's cookies pass the store.
  curl.EasySetopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl.EasySetopt(h, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
  curl.EasySetopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl.EasySetopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  curl.EasySetopt(h, CURLOPT_CAINFO, nullptr);
  curl.EasySetopt(h, CURLOPT_CAPATH, nullptr);
  curl.EasySetopt(h, CURLOPT_SSL_CTX_FUNCTION, UseTrustStore);
  curl.EasySetopt(h, CURLOPT_SSL_CTX_DATA, &transfer);
  curl.EasySetopt(h, CURLOPT_WRITEFUNCTION, OnBody);
  curl.EasySetopt(h, CURLOPT_WRITEDATA, &transfer);
  curl.EasySetopt(h, CURLOPT_HEADERFUNCTION, OnHeader);
  curl.EasySetopt(h, CURLOPT_HEADERDATA, &transfer);
  curl.EasySetopt(h, CURLOPT_NOPROGRESS, 0L);
  curl.EasySetopt(h, CURLOPT_XFERINFOFUNCTION, OnProgress);
  curl.EasySetopt(h, CURLOPT_XFERINFODATA, &transfer);
  curl.EasySetopt(h, CURLOPT_SOCKOPTFUNCTION, OnSocketOpened);
  curl.EasySetopt(h, CURLOPT_SOCKOPTDATA, &transfer);
  curl.EasySetopt(h, CURLOPT_CLOSESOCKETFUNCTION, OnCloseSocket);
  curl.EasySetopt(h, CURLOPT_CLOSESOCKETDATA, &transfer);
  if (transfer.Log) {
    curl.EasySetopt(h, CURLOPT_DEBUGFUNCTION, OnDebug);
    curl.EasySetopt(h, CURLOPT_DEBUGDATA, &transfer);
    curl.EasySetopt(h, CURLOPT_VERBOSE, 1L);
  }
  TSlist resolve;
  for (const auto& entry : Settings.Resolve) Append(resolve, entry);
  if (resolve) curl.EasySetopt(h, CURLOPT_RESOLVE, resolve.get());

  std::string url = URL;
  bool fromServer = false;  // url is a Location the server sent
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
      if (HasControlCharacter(cookies)) {
        Fail(cause::kBadHeader, "Cookie");
        return TPass::Refused;
      }
      if (!cookies.empty()) Append(headers, "Cookie: " + cookies);
    }
    curl.EasySetopt(h, CURLOPT_HTTPHEADER, headers.get());
    const std::string wire = AddressForWire(url, fromServer);
    curl.EasySetopt(h, CURLOPT_URL, wire.c_str());
    if (method == THttpMethod::Post) {
      curl.EasySetopt(h, CURLOPT_POST, 1L);
      curl.EasySetopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(PostData.size()));
      curl.EasySetopt(h, CURLOPT_POSTFIELDS, PostData.data());
    } else {
      curl.EasySetopt(h, CURLOPT_HTTPGET, 1L);
    }

    const CURLcode rc = curl.EasyPerform(h);
    transfer.FlushLog();
    // Every answer's cookies count, those of redirect hops and error pages included.
    if (CookieManager)
      for (const auto& setCookie : transfer.SetCookies)
        CookieManager->ReceiveSetCookie(url, setCookie);

    if (rc != CURLE_OK) {
      const std::string clientText = errorText[0] ? errorText : curl.EasyStrerror(rc);
      if (Terminated) {
        FailureDetail = clientText;  // cancelled: the reported error stays as it was
        return TPass::Failed;
      }
      long osError = 0;
      curl.EasyGetinfo(h, CURLINFO_OS_ERRNO, &osError);
      if (!transfer.StopCause.empty()) {
        Fail(transfer.StopCause, transfer.StopDetail);
        return transfer.StopCause == cause::kCaFile ? TPass::Refused : TPass::Failed;
      }
      long verifyResult = X509_V_OK;
      curl.EasyGetinfo(h, CURLINFO_SSL_VERIFYRESULT, &verifyResult);
      Fail(CauseOf(rc, osError, verifyResult), clientText);
      const bool socketError = rc == CURLE_COULDNT_CONNECT || rc == CURLE_COULDNT_RESOLVE_HOST ||
                               rc == CURLE_COULDNT_RESOLVE_PROXY ||
                               ((rc == CURLE_SEND_ERROR || rc == CURLE_RECV_ERROR) && osError != 0);
      if (socketError) ErrorCode = static_cast<int>(osError);
      return TPass::Failed;
    }

    long status = 0;
    curl.EasyGetinfo(h, CURLINFO_RESPONSE_CODE, &status);
    if (IsFollowedRedirect(status) && hop < kMaxRedirects) {
      char* next = nullptr;
      curl.EasyGetinfo(h, CURLINFO_REDIRECT_URL, &next);
      if (next) {
        url = next;
        fromServer = true;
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
    if (!transfer.Decoder.Complete()) {
      Fail(cause::kIncomplete, "the compressed body ends before the end of its stream");
      return TPass::Failed;
    }

    Response = ApplyCharsetRule(transfer.Body);
    if (auto target = FindRefreshTarget(Response)) {
      // A relative target counts from the address the page came from, after redirects.
      URL = ResolveRefreshTarget(*target, url);
      Method = THttpMethod::Get;
      return TPass::Refresh;
    }
    return TPass::Done;
  }
}

}  // namespace orvena
