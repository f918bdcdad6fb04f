// The substitute portal's behaviour: routes each address to its page, keeps the sign-in
// sessions, checks codes, and injects the scenario's faults. Both servers call into it.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "portal/http_server.h"
#include "portal/pages.h"
#include "portal/scenario.h"

namespace orvena {

class TPortalSite {
 public:
  // host: the portal host name; its domain (host without the first label) goes into cookies.
  TPortalSite(TScenario scenario, std::string host);

  THttpResponse HandlePortal(const THttpRequest& req);  // HTTPS
  THttpResponse HandleFeed(const THttpRequest& req);    // plain HTTP

  static constexpr const char* kSessionCookie = "JSESSIONID";

 private:
  struct TSession {
    std::size_t Account = 0;
    bool SignedIn = false;  // false while the SMS code is awaited
    bool Checked = false;   // a webPID or ID check has passed
    int Day = 0;            // the day of the account's series this sign-in shows
  };
  // An answer before charset conversion and compression, which depend on the request.
  struct TAnswer {
    int Status = 200;
    std::vector<std::pair<std::string, std::string>> Headers;
    std::string Body;
    bool Html = true;
  };

  std::optional<TPortalPage> Route(const THttpRequest& req) const;
  TAnswer Process(TPortalPage page, const THttpRequest& req);
  TAnswer Page(std::string body) const { return {200, {}, std::move(body), true}; }
  TAnswer SignedInPage(TPortalPage page, const THttpRequest& req, TSession& session);
  TAnswer Home(const TAccount& account, const TSession& session, std::string_view message = {},
               bool isError = false, bool forceFields = false) const;
  // What faults do to a body that is still the page.
  struct TSpoil {
    std::size_t PadBytes;
    int TruncatePercent;
  };
  THttpResponse Finish(TAnswer answer, const THttpRequest& req,
                       const TSpoil& spoil = TSpoil{0, 0}) const;
  // Applies the faults of the address; returns an answer when one replaces the page, and says
  // in spoil how the page's own body is to be spoilt.
  THttpResponse Answer(TPortalPage page, const THttpRequest& req, const std::string& scheme,
                       const std::function<TAnswer()>& produce, TSpoil& spoil);
  std::optional<THttpResponse> FromStash(const THttpRequest& req);
  TSession* FindSession(const THttpRequest& req);
  std::string NewSessionCookie(std::size_t account);

  TScenario Scenario_;
  std::string Host_, Domain_;
  TPageBuilder Pages_;
  std::mutex Mutex_;
  std::map<std::string, TSession> Sessions_;
  std::map<std::string, TAnswer> Stash_;  // answers waiting for the GET after a refresh page
  std::vector<int> FaultHits_;
  std::map<std::size_t, int> SignIns_;  // per account: sign-ins so far, for its series
  std::mt19937_64 Random_;
};

}  // namespace orvena
