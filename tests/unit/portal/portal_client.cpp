#include "tests/unit/portal/portal_client.h"

#include <zlib.h>

#include "common/url_encode.h"

namespace orvena::test {

std::string TReply::Header(const std::string& name) const {
  const auto it = Headers.find(name);
  return it == Headers.end() ? std::string{} : it->second;
}

TPortalClient::TPortalClient(const TPortal& portal) : Client_(portal.Host(), portal.HttpsPort()) {
  Client_.set_ca_cert_path(portal.CaFile().c_str());
  Client_.enable_server_certificate_verification(true);
  Client_.set_hostname_addr_map({{portal.Host(), "127.0.0.1"}});
  Client_.set_follow_location(false);
  Client_.set_decompress(false);
  Client_.set_connection_timeout(std::chrono::seconds(10));
  Client_.set_read_timeout(std::chrono::seconds(30));
}

TReply TPortalClient::Wrap(const httplib::Result& result) {
  TReply reply;
  if (!result) return reply;
  reply.Status = result->status;
  reply.Body = result->body;
  reply.Headers = result->headers;
  // The portal's one cookie; its Domain attribute is ignored here, as the real client does.
  const auto setCookie = reply.Header("Set-Cookie");
  if (!setCookie.empty()) Cookie_ = setCookie.substr(0, setCookie.find(';'));
  return reply;
}

TReply TPortalClient::Get(const std::string& target, const httplib::Headers& headers) {
  httplib::Headers all = headers;
  if (!Cookie_.empty()) all.emplace("Cookie", Cookie_);
  return Wrap(Client_.Get(target.c_str(), all));
}

TReply TPortalClient::Post(const std::string& target, const std::string& body) {
  httplib::Headers all;
  if (!Cookie_.empty()) all.emplace("Cookie", Cookie_);
  return Wrap(Client_.Post(target.c_str(), all, body, "application/x-www-form-urlencoded"));
}

TReply TPortalClient::SignIn(std::string_view user, std::string_view password) {
  return Post("/authentication/login",
              "successURL=%2Fportal%2Fdt&locale=sk&userName=" + FormValue(user) +
                  "&password=" + FormValue(password) + "&imageField.x=12&imageField.y=7");
}

// Written out here rather than taken from the server, so that a wrong address there shows.
std::string UsageTarget() {
  return "/portal/dt?htmlsk.setSelected=htmlsk%2Fpersonal&htmlsk/"
         "personal.setSelected=htmlsk%2Fpersonal%2FmyOrvena&htmlsk/personal/"
         "myOrvena.setSelected=htmlsk%2Fpersonal%2FmyOrvena%2Fusage&htmlsk/personal/myOrvena/"
         "usage.setSelected=htmlsk%2Fpersonal%2FmyOrvena%2Fusage%2Fnul&last=false";
}
std::string ContractTarget() {
  return "/portal/"
         "dt?action=process&provider=PortletWindowProcessChannel&windowProvider."
         "targetPortletChannel=htmlsk/personal/myOrvena/usage/nul/"
         "CurrentUsage&containerName=htmlsk/personal/myOrvena/usage/"
         "nul&windowProvider.currentChannelMode=VIEW&window.portletAction=RENDER&sk.selfcare."
         "portal.core.RenderAction=show";
}
std::string WebPIDTarget() {
  return "/portal/"
         "dt?action=process&provider=PortletWindowProcessChannel&windowProvider."
         "targetPortletChannel=htmlsk/personal/myOrvena/nul/Status&containerName=htmlsk/personal/"
         "myOrvena/"
         "nul&windowProvider.currentChannelMode=VIEW&window.portletAction=ACTION&sk.selfcare."
         "portal.core.ProcessAction=validateWebPID";
}
std::string IdTarget() {
  return "/portal/"
         "dt?action=process&provider=PortletWindowProcessChannel&windowProvider."
         "targetPortletChannel=htmlsk/personal/myOrvena/usage/nul/"
         "CurrentUsage&containerName=htmlsk/personal/myOrvena/usage/"
         "nul&windowProvider.currentChannelMode=VIEW&window.portletAction=ACTION&sk.selfcare."
         "portal.core.ProcessAction=validateID";
}
std::string InvoicesTarget() {
  return "/portal/dt?last=false&htmlsk/personal/"
         "myOrvena.setSelected=htmlsk%2Fpersonal%2FmyOrvena%2Febill&htmlsk/personal/myOrvena/"
         "ebill.setSelected=htmlsk%2Fpersonal%2FmyOrvena%2Febill%2Finvoices";
}
std::string FastTarget() {
  return "/portal/dt?last=false&htmlsk/personal/"
         "myOrvena.setSelected=htmlsk%2Fpersonal%2FmyOrvena%2Fusage&htmlsk/personal/myOrvena/"
         "usage.setSelected=htmlsk%2Fpersonal%2FmyOrvena%2Fusage%2Fdatadevice";
}
std::string FormValue(std::string_view value) {
  return UrlEncode(value);
}

std::string Inflate(std::string_view body) {
  z_stream zs{};
  inflateInit2(&zs, 15 + 32);  // gzip or zlib wrapper, detected
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data()));
  zs.avail_in = static_cast<uInt>(body.size());
  std::string out;
  char buf[16384];
  int rc;
  do {
    zs.next_out = reinterpret_cast<Bytef*>(buf);
    zs.avail_out = sizeof buf;
    rc = inflate(&zs, Z_NO_FLUSH);
    out.append(buf, sizeof buf - zs.avail_out);
  } while (rc == Z_OK);
  inflateEnd(&zs);
  return rc == Z_STREAM_END ? out : std::string("<inflate failed>");
}

}  // namespace orvena::test
