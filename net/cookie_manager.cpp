#include "net/cookie_manager.h"

#include <algorithm>
#include <array>
#include <ctime>
#include <limits>

#include "net/url_parts.h"

namespace orvena {

namespace {

// Far enough in the future for any Max-Age or Expires, and far from overflow.
constexpr std::int64_t kLatest = 253402300799;  // 9999-12-31 23:59:59
constexpr std::int64_t kEarliest = std::numeric_limits<std::int64_t>::min() / 2;
// Browsers ignore a name and value longer than this together.
constexpr std::size_t kMaxNameValue = 4096;

char LowerChar(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), LowerChar);
  return out;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (LowerChar(a[i]) != LowerChar(b[i])) return false;
  return true;
}

std::string_view TrimWsp(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Days from 1970-01-01 to the given civil date (proleptic Gregorian).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

bool IsDateDelimiter(unsigned char c) {
  return c == 0x09 || (c >= 0x20 && c <= 0x2F) || (c >= 0x3B && c <= 0x40) ||
         (c >= 0x5B && c <= 0x60) || (c >= 0x7B && c <= 0x7E);
}

// Reads 1*maxDigits DIGIT followed by nothing or a non-digit; returns the digits' count.
std::size_t LeadingDigits(std::string_view token, std::size_t minDigits, std::size_t maxDigits,
                          int& value) {
  std::size_t n = 0;
  value = 0;
  while (n < token.size() && IsDigit(token[n])) {
    if (n == maxDigits) return 0;
    value = value * 10 + (token[n] - '0');
    ++n;
  }
  return n >= minDigits ? n : 0;
}

bool ParseTime(std::string_view token, int& h, int& m, int& s) {
  std::array<int, 3> parts{};
  std::size_t pos = 0;
  for (int i = 0; i < 3; ++i) {
    std::size_t n = 0;
    int v = 0;
    while (pos + n < token.size() && IsDigit(token[pos + n]) && n < 3) {
      v = v * 10 + (token[pos + n] - '0');
      ++n;
    }
    if (n == 0 || n > 2) return false;
    parts[i] = v;
    pos += n;
    if (i < 2) {
      if (pos >= token.size() || token[pos] != ':') return false;
      ++pos;
    }
  }
  if (pos < token.size() && IsDigit(token[pos])) return false;
  h = parts[0];
  m = parts[1];
  s = parts[2];
  return true;
}

// The cookie-date algorithm: nothing when the text is not a date.
std::optional<std::int64_t> ParseCookieDate(std::string_view text) {
  static constexpr std::array<std::string_view, 12> kMonths = {
      "jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};
  bool foundTime = false, foundDay = false, foundMonth = false, foundYear = false;
  int hour = 0, minute = 0, second = 0, day = 0, month = 0, year = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && IsDateDelimiter(static_cast<unsigned char>(text[i]))) ++i;
    const std::size_t start = i;
    while (i < text.size() && !IsDateDelimiter(static_cast<unsigned char>(text[i]))) ++i;
    const std::string_view token = text.substr(start, i - start);
    if (token.empty()) continue;
    int v = 0;
    if (!foundTime && ParseTime(token, hour, minute, second)) {
      foundTime = true;
    } else if (!foundDay && LeadingDigits(token, 1, 2, v)) {
      foundDay = true;
      day = v;
    } else if (!foundMonth && token.size() >= 3 &&
               std::find(kMonths.begin(), kMonths.end(), Lower(token.substr(0, 3))) !=
                   kMonths.end()) {
      foundMonth = true;
      month =
          static_cast<int>(std::find(kMonths.begin(), kMonths.end(), Lower(token.substr(0, 3))) -
                           kMonths.begin() + 1);
    } else if (!foundYear && LeadingDigits(token, 2, 4, v)) {
      foundYear = true;
      year = v;
    }
  }
  if (foundYear && year >= 70 && year <= 99) year += 1900;
  if (foundYear && year >= 0 && year <= 69) year += 2000;
  if (!foundTime || !foundDay || !foundMonth || !foundYear) return std::nullopt;
  if (day < 1 || day > 31 || year < 1601 || hour > 23 || minute > 59 || second > 59)
    return std::nullopt;
  static constexpr std::array<int, 12> kDays = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (day > kDays[month - 1] || (month == 2 && day == 29 && !leap)) return std::nullopt;
  const auto days = DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
  return std::min(kLatest, days * 86400 + hour * 3600 + minute * 60 + second);
}

bool IsIpAddress(std::string_view host) {
  if (!host.empty() && host.front() == '[') return true;
  if (host.empty()) return false;
  return std::all_of(host.begin(), host.end(), [](char c) { return IsDigit(c) || c == '.'; });
}

// "host" domain-matches "domain".
bool DomainMatches(std::string_view host, std::string_view domain) {
  if (host == domain) return true;
  if (domain.empty() || host.size() <= domain.size() || IsIpAddress(host)) return false;
  return host.substr(host.size() - domain.size()) == domain &&
         host[host.size() - domain.size() - 1] == '.';
}

// Percent-encoded unreserved characters stand for themselves (RFC 3986 normalisation), so
// "/f%6Fo" and "/foo" are the same path.
std::string NormalisePath(std::string_view path) {
  const auto hex = [](char c) -> int {
    if (IsDigit(c)) return c - '0';
    c = LowerChar(c);
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  std::string out;
  out.reserve(path.size());
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (path[i] == '%' && i + 2 < path.size()) {
      const int hi = hex(path[i + 1]), lo = hex(path[i + 2]);
      if (hi >= 0 && lo >= 0) {
        const char c = static_cast<char>(hi * 16 + lo);
        const bool unreserved = IsDigit(c) || (LowerChar(c) >= 'a' && LowerChar(c) <= 'z') ||
                                c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
          out.push_back(c);
          i += 2;
          continue;
        }
      }
    }
    out.push_back(path[i]);
  }
  return out;
}

std::string DefaultPath(std::string_view requestPath) {
  if (requestPath.empty() || requestPath.front() != '/') return "/";
  const auto last = requestPath.rfind('/');
  if (last == 0) return "/";
  return std::string(requestPath.substr(0, last));
}

bool PathMatches(std::string_view requestPath, std::string_view cookiePath) {
  if (requestPath == cookiePath) return true;
  if (requestPath.size() > cookiePath.size() &&
      requestPath.substr(0, cookiePath.size()) == cookiePath)
    return cookiePath.back() == '/' || requestPath[cookiePath.size()] == '/';
  return false;
}

struct TRequest {
  std::string Host;  // lower case
  std::string Path;  // normalised
  bool Secure = false;
};

std::optional<TRequest> RequestOf(std::string_view url) {
  const auto parts = ParseUrl(url);
  if (!parts) return std::nullopt;
  return TRequest{Lower(parts->Host), NormalisePath(parts->Path), parts->Scheme == "https"};
}

}  // namespace

std::optional<TCookie> ParseSetCookie(std::string_view url, std::string_view setCookie,
                                      std::int64_t now) {
  const auto request = RequestOf(url);
  if (!request) return std::nullopt;
  // A control character ends the header as far as the cookie is concerned.
  if (const auto stop = setCookie.find_first_of(std::string_view("\0\r\n", 3));
      stop != std::string_view::npos)
    setCookie = setCookie.substr(0, stop);

  const auto semi = setCookie.find(';');
  const std::string_view pair = setCookie.substr(0, semi);
  std::string_view attributes =
      semi == std::string_view::npos ? std::string_view{} : setCookie.substr(semi + 1);
  const auto eq = pair.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  TCookie cookie;
  cookie.Name = std::string(TrimWsp(pair.substr(0, eq)));
  cookie.Value = std::string(TrimWsp(pair.substr(eq + 1)));
  if (cookie.Name.empty() || cookie.Name.size() + cookie.Value.size() > kMaxNameValue)
    return std::nullopt;

  std::optional<std::int64_t> maxAge, expires;
  std::optional<std::string> domainAttribute, pathAttribute;
  while (!attributes.empty()) {
    const auto next = attributes.find(';');
    const std::string_view av = attributes.substr(0, next);
    attributes = next == std::string_view::npos ? std::string_view{} : attributes.substr(next + 1);
    const auto avEq = av.find('=');
    const std::string_view name = TrimWsp(av.substr(0, avEq));
    const std::string_view value =
        avEq == std::string_view::npos ? std::string_view{} : TrimWsp(av.substr(avEq + 1));
    if (EqualsNoCase(name, "expires")) {
      if (auto date = ParseCookieDate(value)) expires = *date;
    } else if (EqualsNoCase(name, "max-age")) {
      if (value.empty() || !(IsDigit(value.front()) || value.front() == '-')) continue;
      const std::string_view digits = value.front() == '-' ? value.substr(1) : value;
      if (digits.empty() || !std::all_of(digits.begin(), digits.end(), IsDigit)) continue;
      std::int64_t delta = 0;
      for (char c : digits) {
        delta = delta * 10 + (c - '0');
        if (delta > kLatest) break;
      }
      if (value.front() == '-' || delta == 0)
        maxAge = kEarliest;
      else
        maxAge = std::min(kLatest, now + delta);
    } else if (EqualsNoCase(name, "domain")) {
      if (!value.empty()) domainAttribute = std::string(value);
    } else if (EqualsNoCase(name, "path")) {
      pathAttribute = std::string(value);
    } else if (EqualsNoCase(name, "secure")) {
      cookie.Secure = true;
    } else if (EqualsNoCase(name, "httponly")) {
      cookie.HttpOnly = true;
    }
  }

  if (maxAge) {
    cookie.Persistent = true;
    cookie.Expires = *maxAge;
  } else if (expires) {
    cookie.Persistent = true;
    cookie.Expires = *expires;
  }

  std::string domain;
  if (domainAttribute) {
    std::string_view d = *domainAttribute;
    if (d.front() == '.') d.remove_prefix(1);
    domain = Lower(d);
  }
  // A single-label domain ("org", "sk") stands for a public suffix: a cookie for all of it
  // is refused, unless it is the host itself, which gets a host cookie.
  if (!domain.empty() && domain.find('.') == std::string::npos) {
    if (domain != request->Host) return std::nullopt;
    domain.clear();
  }
  if (!domain.empty()) {
    if (!DomainMatches(request->Host, domain)) return std::nullopt;
    cookie.HostOnly = false;
    cookie.Domain = domain;
    cookie.SentDomain = *domainAttribute;
  } else {
    cookie.HostOnly = true;
    cookie.Domain = request->Host;
    cookie.SentDomain = request->Host;
  }

  if (pathAttribute && !pathAttribute->empty() && pathAttribute->front() == '/')
    cookie.Path = *pathAttribute;
  else
    cookie.Path = DefaultPath(request->Path);
  return cookie;
}

TCookieManager::TCookieManager(TNewCookieHandler onNewCookie, TClock clock)
    : onNewCookie_(std::move(onNewCookie)), clock_(std::move(clock)) {}

std::int64_t TCookieManager::Now() const {
  return clock_ ? clock_() : static_cast<std::int64_t>(std::time(nullptr));
}

void TCookieManager::PurgeExpired(std::int64_t now) {
  std::erase_if(cookies_, [now](const TCookie& c) { return c.Persistent && c.Expires <= now; });
}

void TCookieManager::ReceiveSetCookie(std::string_view url, std::string_view setCookie) {
  auto cookie = ParseSetCookie(url, setCookie, Now());
  if (!cookie) return;
  // The handler runs without the lock: it may call Add.
  if (onNewCookie_ && !onNewCookie_(*this, *cookie)) return;
  Add(std::move(*cookie));
}

void TCookieManager::Add(TCookie cookie) {
  Store(std::move(cookie), false);
}

void TCookieManager::Replace(TCookie cookie) {
  Store(std::move(cookie), true);
}

void TCookieManager::Store(TCookie cookie, bool anyPath) {
  std::lock_guard lock(mutex_);
  const auto now = Now();
  cookie.Created = nextCreated_++;
  // The new cookie takes the place of the oldest one it replaces.
  std::erase_if(cookies_, [&](const TCookie& c) {
    const bool replaced =
        c.Name == cookie.Name && c.Domain == cookie.Domain && (anyPath || c.Path == cookie.Path);
    if (replaced) cookie.Created = std::min(cookie.Created, c.Created);
    return replaced;
  });
  // An already expired cookie only removes its predecessor.
  if (!cookie.Persistent || cookie.Expires > now) {
    const auto at = std::find_if(cookies_.begin(), cookies_.end(),
                                 [&](const TCookie& c) { return c.Created > cookie.Created; });
    cookies_.insert(at, std::move(cookie));
  }
  PurgeExpired(now);
}

std::string TCookieManager::CookieHeader(std::string_view url) {
  const auto request = RequestOf(url);
  if (!request) return {};
  std::lock_guard lock(mutex_);
  PurgeExpired(Now());
  std::vector<const TCookie*> matching;
  for (const auto& c : cookies_) {
    const bool domainOk =
        c.HostOnly ? request->Host == c.Domain : DomainMatches(request->Host, c.Domain);
    if (domainOk && PathMatches(request->Path, c.Path) && (!c.Secure || request->Secure))
      matching.push_back(&c);
  }
  std::stable_sort(matching.begin(), matching.end(), [](const TCookie* a, const TCookie* b) {
    if (a->Path.size() != b->Path.size()) return a->Path.size() > b->Path.size();
    return a->Created < b->Created;
  });
  std::string header;
  for (const auto* c : matching) {
    if (!header.empty()) header += "; ";
    header += c->Name;
    header += '=';
    header += c->Value;
  }
  return header;
}

std::vector<TCookie> TCookieManager::Cookies() {
  std::lock_guard lock(mutex_);
  PurgeExpired(Now());
  return cookies_;
}

std::shared_ptr<TCookieManager> NewSessionCookieManager(const std::string& portalHost,
                                                        const std::string& portalDomain,
                                                        TCookieManager::TClock clock) {
  // CookieManagerNewCookie: a cookie for the whole portal domain is kept for the portal host
  // only, at "/", in place of every cookie of its name there. Secure and the expiry stay, so
  // it never goes out over plain http and a cookie the portal deletes stays deleted.
  auto rule = [host = Lower(portalHost), portalDomain](TCookieManager& store,
                                                       const TCookie& cookie) {
    if (cookie.SentDomain != "." + portalDomain && cookie.SentDomain != portalDomain) return true;
    TCookie own;
    own.Name = cookie.Name;
    own.Value = cookie.Value;
    own.Domain = host;
    own.SentDomain = host;
    own.Secure = cookie.Secure;
    own.Persistent = cookie.Persistent;
    own.Expires = cookie.Expires;
    store.Replace(std::move(own));
    return false;
  };
  return std::make_shared<TCookieManager>(std::move(rule), std::move(clock));
}

}  // namespace orvena
