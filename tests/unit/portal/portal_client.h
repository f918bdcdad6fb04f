// A small HTTPS client for the portal tests: trusts the portal's CA, resolves its host to
// loopback, keeps the session cookie the way a browser would for this portal.
#pragma once

#include <httplib.h>

#include <string>
#include <string_view>

#include "tests/support/portal_process.h"

namespace orvena::test {

struct TReply {
  int Status = 0;    // 0 when the request failed
  std::string Body;  // as sent (decompressed only when the client was asked to)
  httplib::Headers Headers;
  std::string Header(const std::string& name) const;
};

class TPortalClient {
 public:
  explicit TPortalClient(const TPortal& portal);

  TReply Get(const std::string& target, const httplib::Headers& headers = {});
  TReply Post(const std::string& target, const std::string& body);
  // Posts the sign-in form and keeps the session cookie; returns the sign-in answer.
  TReply SignIn(std::string_view user, std::string_view password);
  void ForgetCookies() { Cookie_.clear(); }
  const std::string& Cookie() const { return Cookie_; }

 private:
  TReply Wrap(const httplib::Result& result);
  httplib::SSLClient Client_;
  std::string Cookie_;
};

// Full targets of the portal's addresses, and a form value as clients encode it.
std::string UsageTarget();
std::string ContractTarget();
std::string WebPIDTarget();
std::string IdTarget();
std::string InvoicesTarget();
std::string FastTarget();
std::string FormValue(std::string_view value);

// Inflates a gzip or zlib ("deflate") body.
std::string Inflate(std::string_view body);

}  // namespace orvena::test
