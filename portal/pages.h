// The substitute portal's pages, built in Windows-1250 and shaped like a self-care portal:
// a layout with a menu, forms and tables, carrying the texts that clients look for.
#pragma once

#include <string>
#include <string_view>

#include "portal/scenario.h"

namespace orvena {

// The addresses of the portal, as clients send them (path and query).
namespace portal_address {
inline constexpr std::string_view kLogin = "/authentication/login";
inline constexpr std::string_view kSms = "/authentication/validateSMSCode";
inline constexpr std::string_view kLogout = "/authentication/logout";
inline constexpr std::string_view kHome = "/portal/dt";
inline constexpr std::string_view kUsageQuery =
    "htmlsk.setSelected=htmlsk%2Fpersonal&htmlsk/personal.setSelected=htmlsk%2Fpersonal%2FmyOrvena&"
    "htmlsk/personal/myOrvena.setSelected=htmlsk%2Fpersonal%2FmyOrvena%2Fusage&htmlsk/personal/"
    "myOrvena/usage.setSelected=htmlsk%2Fpersonal%2FmyOrvena%2Fusage%2Fnul&last=false";
inline constexpr std::string_view kIdQuery =
    "action=process&provider=PortletWindowProcessChannel&windowProvider.targetPortletChannel="
    "htmlsk/personal/myOrvena/usage/nul/CurrentUsage&containerName=htmlsk/personal/myOrvena/usage/"
    "nul&windowProvider.currentChannelMode=VIEW&window.portletAction=ACTION&sk.selfcare.portal."
    "core.ProcessAction=validateID";
inline constexpr std::string_view kWebPIDQuery =
    "action=process&provider=PortletWindowProcessChannel&windowProvider.targetPortletChannel="
    "htmlsk/personal/myOrvena/nul/Status&containerName=htmlsk/personal/myOrvena/nul&"
    "windowProvider.currentChannelMode=VIEW&window.portletAction=ACTION&sk.selfcare.portal.core."
    "ProcessAction=validateWebPID";
inline constexpr std::string_view kContractQuery =
    "action=process&provider=PortletWindowProcessChannel&windowProvider.targetPortletChannel="
    "htmlsk/personal/myOrvena/usage/nul/CurrentUsage&containerName=htmlsk/personal/myOrvena/usage/"
    "nul&windowProvider.currentChannelMode=VIEW&window.portletAction=RENDER&sk.selfcare.portal."
    "core.RenderAction=show";
inline constexpr std::string_view kInvoicesQuery =
    "last=false&htmlsk/personal/myOrvena.setSelected=htmlsk%2Fpersonal%2FmyOrvena%2Febill&htmlsk/"
    "personal/myOrvena/ebill.setSelected=htmlsk%2Fpersonal%2FmyOrvena%2Febill%2Finvoices";
inline constexpr std::string_view kFastQuery =
    "last=false&htmlsk/personal/myOrvena.setSelected=htmlsk%2Fpersonal%2FmyOrvena%2Fusage&htmlsk/"
    "personal/myOrvena/usage.setSelected=htmlsk%2Fpersonal%2FmyOrvena%2Fusage%2Fdatadevice";
inline constexpr std::string_view kInvoiceDataPath = "/selfcare/ebill/invoices";
inline constexpr std::string_view kFeedPath = "/update/orvena.xml";
}  // namespace portal_address

// Which code fields the signed-in page shows, and a message above them.
struct THomeState {
  bool ShowWebPID = false;
  bool ShowID = false;
  std::string Message;  // Windows-1250; "" for none
  bool MessageIsError = false;
};

class TPageBuilder {
 public:
  explicit TPageBuilder(TPageCharset charset) : Charset_(charset) {}

  std::string SignIn(std::string_view error = {}, std::string_view notice = {}) const;
  std::string SmsCode() const;
  std::string Home(const TAccount& account, const THomeState& state) const;
  std::string Usage(const TAccount& account, std::size_t contract) const;
  std::string UsageUnavailable(const TAccount& account, std::string_view why) const;
  std::string Invoices(const TAccount& account) const;
  std::string InvoiceData(const TAccount& account) const;
  std::string Fast(const TAccount& account, bool serialRejected) const;
  std::string Refresh(std::string_view target) const;
  std::string Error(int status) const;
  std::string NotFound() const;

 private:
  std::string Layout(std::string_view title, std::string_view body, const TAccount* user) const;
  TPageCharset Charset_;
};

}  // namespace orvena
