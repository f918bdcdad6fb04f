// The cookie store of a download session, shared by its workers. Cookies are parsed, stored
// and sent back as RFC 6265 says; every cookie that a response sets passes the store's
// new-cookie handler first (the portal acceptance rule).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvena {

struct TCookie {
  std::string Name;
  std::string Value;
  std::string Domain;  // lower case, without a leading "."
  std::string Path = "/";
  // The domain as the answer gave it: the Domain attribute as sent (leading "." and letter
  // case kept), or the host of the answer when it named none.
  std::string SentDomain;
  bool HostOnly = true;
  bool Secure = false;
  bool HttpOnly = false;
  bool Persistent = false;
  std::int64_t Expires = 0;   // seconds since 1970 (UTC); only when Persistent
  std::uint64_t Created = 0;  // creation order, kept when a cookie is replaced
};

class TCookieManager {
 public:
  // Called for every cookie the store is about to add from an answer; returning false
  // rejects it. The handler may Add cookies of its own.
  using TNewCookieHandler = std::function<bool(TCookieManager& store, const TCookie& cookie)>;
  using TClock = std::function<std::int64_t()>;  // seconds since 1970 (UTC)

  explicit TCookieManager(TNewCookieHandler onNewCookie = {}, TClock clock = {});

  // One Set-Cookie header value of the answer to `url`.
  void ReceiveSetCookie(std::string_view url, std::string_view setCookie);

  // The value of the Cookie header for a request to `url`; empty when nothing matches.
  std::string CookieHeader(std::string_view url);

  // Stores a cookie as it is, replacing one of the same name, domain and path.
  void Add(TCookie cookie);

  // Stores a cookie in place of every cookie of the same name and domain, whatever their
  // paths. An expired cookie only removes them.
  void Replace(TCookie cookie);

  // The live cookies, in creation order.
  std::vector<TCookie> Cookies();

 private:
  std::int64_t Now() const;
  void PurgeExpired(std::int64_t now);
  void Store(TCookie cookie, bool anyPath);

  TNewCookieHandler onNewCookie_;
  TClock clock_;
  std::mutex mutex_;
  std::vector<TCookie> cookies_;
  std::uint64_t nextCreated_ = 1;
};

// Parses one Set-Cookie value received from `url` into a cookie as the store would keep it
// (domain and path defaults applied). Nothing when the cookie must be ignored.
std::optional<TCookie> ParseSetCookie(std::string_view url, std::string_view setCookie,
                                      std::int64_t now);

// A new, empty store with the portal acceptance rule (CookieManagerNewCookie) as its
// new-cookie handler.
std::shared_ptr<TCookieManager> NewSessionCookieManager(const std::string& portalHost,
                                                        const std::string& portalDomain,
                                                        TCookieManager::TClock clock = {});

}  // namespace orvena
