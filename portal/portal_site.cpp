#include "portal/portal_site.h"

#include <arpa/inet.h>

#include <cstdio>

#include "common/text.h"
#include "portal/form_codec.h"
#include "portal/series.h"

namespace orvena {

namespace {

namespace pa = portal_address;

// The portal domain of a host name: the host without its first label; none for IP
// addresses and single-label names.
std::string DomainOf(const std::string& host) {
  unsigned char buf[16];
  if (inet_pton(AF_INET, host.c_str(), buf) == 1 || inet_pton(AF_INET6, host.c_str(), buf) == 1)
    return {};
  const auto dot = host.find('.');
  return dot == std::string::npos ? std::string{} : host.substr(dot + 1);
}

std::string CookieValue(const std::string& header, std::string_view name) {
  std::string_view rest = header;
  while (!rest.empty()) {
    const auto semi = rest.find(';');
    auto item = rest.substr(0, semi);
    rest = semi == std::string_view::npos ? std::string_view{} : rest.substr(semi + 1);
    while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
    const auto eq = item.find('=');
    if (eq != std::string_view::npos && item.substr(0, eq) == name)
      return std::string(item.substr(eq + 1));
  }
  return {};
}

std::string Field(const std::map<std::string, std::string>& form, const std::string& name) {
  const auto it = form.find(name);
  return it == form.end() ? std::string{} : it->second;
}

std::string XmlText(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace

TPortalSite::TPortalSite(TScenario scenario, std::string host)
    : Scenario_(std::move(scenario)),
      Host_(std::move(host)),
      Domain_(DomainOf(Host_)),
      Pages_(Scenario_.Charset),
      FaultHits_(Scenario_.Faults.size(), 0),
      Random_(std::random_device{}()) {}

std::optional<TPortalPage> TPortalSite::Route(const THttpRequest& req) const {
  const bool get = req.Method == "GET", post = req.Method == "POST";
  const bool bare = req.Target == req.Path;  // no "?" at all
  if (req.Path == pa::kLogin && bare) {
    if (get) return TPortalPage::SignIn;
    if (post) return TPortalPage::Login;
  }
  if (req.Path == pa::kSms && bare && post) return TPortalPage::Sms;
  if (req.Path == pa::kLogout && bare && get) return TPortalPage::Logout;
  if (req.Path == pa::kInvoiceDataPath && get && req.Query.rfind("root=", 0) == 0 && !bare)
    return TPortalPage::InvoiceData;
  if (req.Path != pa::kHome) return std::nullopt;
  if (bare && get) return TPortalPage::Home;
  if (bare) return std::nullopt;
  if (req.Query == pa::kUsageQuery && get) return TPortalPage::Usage;
  if (req.Query == pa::kContractQuery && post) return TPortalPage::Contract;
  if (req.Query == pa::kWebPIDQuery && post) return TPortalPage::WebPID;
  if (req.Query == pa::kIdQuery && post) return TPortalPage::ID;
  if (req.Query == pa::kInvoicesQuery && get) return TPortalPage::Invoices;
  if (req.Query == pa::kFastQuery && post) return TPortalPage::Fast;
  return std::nullopt;
}

TPortalSite::TSession* TPortalSite::FindSession(const THttpRequest& req) {
  const auto token = CookieValue(req.Header("Cookie"), kSessionCookie);
  if (token.empty()) return nullptr;
  const auto it = Sessions_.find(token);
  return it == Sessions_.end() ? nullptr : &it->second;
}

std::string TPortalSite::NewSessionCookie(std::size_t account) {
  char token[40];
  std::snprintf(token, sizeof token, "%016llx%016llx", static_cast<unsigned long long>(Random_()),
                static_cast<unsigned long long>(Random_()));
  Sessions_[token] = TSession{account, false, false, SignIns_[account]++};
  // The domain attribute is what a real portal sends; clients must cope with it.
  std::string cookie = std::string(kSessionCookie) + "=" + token;
  if (!Domain_.empty()) cookie += "; Domain=." + Domain_;
  return cookie + "; Path=/";
}

TPortalSite::TAnswer TPortalSite::Home(const TAccount& account, const TSession& session,
                                       std::string_view message, bool isError,
                                       bool forceFields) const {
  THomeState state;
  state.ShowWebPID = account.WebPID && (!session.Checked || forceFields);
  state.ShowID = account.ID && (!session.Checked || forceFields);
  state.Message = std::string(message);
  state.MessageIsError = isError;
  return Page(Pages_.Home(account, state));
}

TPortalSite::TAnswer TPortalSite::Process(TPortalPage page, const THttpRequest& req) {
  const auto form = ParseFormBody(req.Body);
  switch (page) {
    case TPortalPage::SignIn:
      return Page(Pages_.SignIn());
    case TPortalPage::Login: {
      const auto user = Field(form, "userName"), pass = Field(form, "password");
      for (std::size_t i = 0; i < Scenario_.Accounts.size(); ++i) {
        const auto& a = Scenario_.Accounts[i];
        if (a.UserName != user || a.Password != pass) continue;
        const auto cookie = NewSessionCookie(i);
        if (a.Sms) {
          TAnswer answer = Page(Pages_.SmsCode());
          answer.Headers.emplace_back("Set-Cookie", cookie);
          return answer;
        }
        Sessions_[CookieValue(cookie, kSessionCookie)].SignedIn = true;
        return {302, {{"Set-Cookie", cookie}, {"Location", std::string(pa::kHome)}}, {}, true};
      }
      return Page(Pages_.SignIn("Nesprávne prihlasovacie meno, alebo heslo."_w));
    }
    case TPortalPage::Sms: {
      const auto token = CookieValue(req.Header("Cookie"), kSessionCookie);
      const auto it = Sessions_.find(token);
      if (it == Sessions_.end() || it->second.SignedIn) return Page(Pages_.SignIn());
      const auto& a = Scenario_.Accounts[it->second.Account];
      if (a.Sms && a.Sms->Code && Field(form, "smsCode") == *a.Sms->Code) {
        it->second.SignedIn = true;
        return {302, {{"Location", std::string(pa::kHome)}}, {}, true};
      }
      Sessions_.erase(it);
      if (a.Sms && a.Sms->Wrong == TWrongCodeAnswer::Plain)
        return Page(Pages_.SignIn({}, "Platnosť overenia vypršala. Prihláste sa znova."_w));
      return Page(Pages_.SignIn("Nesprávne prihlasovacie meno, alebo heslo."_w));
    }
    case TPortalPage::Logout: {
      if (const auto token = CookieValue(req.Header("Cookie"), kSessionCookie); !token.empty())
        Sessions_.erase(token);
      return Page(Pages_.SignIn({}, "Boli ste úspešne odhlásený."_w));
    }
    default:
      break;
  }
  // Everything else needs a signed-in session; without one the portal shows its sign-in page.
  TSession* session = FindSession(req);
  if (!session || !session->SignedIn) return Page(Pages_.SignIn());
  return SignedInPage(page, req, *session);
}

TPortalSite::TAnswer TPortalSite::SignedInPage(TPortalPage page, const THttpRequest& req,
                                               TSession& session) {
  const auto form = ParseFormBody(req.Body);
  const TAccount account = SeriesDay(Scenario_.Accounts[session.Account], session.Day);
  const TAccount& a = account;
  switch (page) {
    case TPortalPage::Home:
      return Home(a, session);
    case TPortalPage::WebPID:
      if (!a.WebPID) return Home(a, session);
      if (a.WebPID->Code && Field(form, "pid") == *a.WebPID->Code) {
        session.Checked = true;
        return Home(a, session, "WebPID kód bol úspešne overený."_w);
      }
      if (a.WebPID->Wrong == TWrongCodeAnswer::Plain) return Home(a, session, {}, false, true);
      return Home(a, session, "Vložili ste nesprávny webPID."_w, true, true);
    case TPortalPage::ID:
      if (!a.ID) return Home(a, session);
      if (a.ID->Code && Field(form, "id") == *a.ID->Code) {
        session.Checked = true;
        return Home(a, session, "ID kód bol úspešne overený."_w);
      }
      if (a.ID->Wrong == TWrongCodeAnswer::Plain) return Home(a, session, {}, false, true);
      return Home(a, session, "Vložili ste nesprávny ID kód!"_w, true, true);
    default:
      break;
  }
  if (a.StatementsNeedCheck && (a.WebPID || a.ID) && !session.Checked)
    return Home(a, session, "Pred zobrazením údajov overte svoju totožnosť."_w, true);
  switch (page) {
    case TPortalPage::Usage:
      if (a.Contracts.empty())
        return Page(Pages_.UsageUnavailable(a, "Údaje o spotrebe nie sú k dispozícii."_w));
      return Page(Pages_.Usage(a, a.Selected));
    case TPortalPage::Contract: {
      if (Field(form, "hierarchyDN") != a.CustomerDN || Field(form, "categoryDN") != a.CustomerDN)
        return Page(Pages_.UsageUnavailable(a, "Neznámy zákazník."_w));
      const auto id = Field(form, "contractID");
      for (std::size_t i = 0; i < a.Contracts.size(); ++i)
        if (a.Contracts[i].Id == id) return Page(Pages_.Usage(a, i));
      return Page(Pages_.UsageUnavailable(a, "Zmluva nebola nájdená."_w));
    }
    case TPortalPage::Invoices:
      return Page(Pages_.Invoices(a));
    case TPortalPage::InvoiceData: {
      const auto root = req.Query.substr(5);
      if (!a.Invoices ||
          (root != a.Invoices->RootNode && PercentDecode(root) != a.Invoices->RootNode))
        return {404, {}, Pages_.NotFound(), true};
      return Page(Pages_.InvoiceData(a));
    }
    case TPortalPage::Fast: {
      const bool right = a.DataDevice && Field(form, "id") == a.DataDevice->SN;
      return Page(Pages_.Fast(a, !right));
    }
    default:
      return {404, {}, Pages_.NotFound(), true};
  }
}

THttpResponse TPortalSite::Finish(TAnswer answer, const THttpRequest& req,
                                  const TSpoil& spoil) const {
  THttpResponse res;
  res.Status = answer.Status;
  res.Headers = std::move(answer.Headers);
  res.Headers.emplace_back("Server", "orvena-portal");
  if (answer.Html) {
    if (Scenario_.Charset == TPageCharset::Utf8) {
      res.Body = Cp1250ToUtf8(answer.Body);
      res.Headers.emplace_back("Content-Type", "text/html; charset=utf-8");
    } else {
      res.Body = std::move(answer.Body);
      res.Headers.emplace_back("Content-Type", Scenario_.Charset == TPageCharset::Cp1250
                                                   ? "text/html; charset=windows-1250"
                                                   : "text/html");
    }
  } else {
    res.Body = std::move(answer.Body);
    res.Headers.emplace_back("Content-Type", "text/xml");
  }
  res.Headers.emplace_back("Cache-Control", "no-cache");
  const auto encoding = ChooseContentEncoding(req.Header("Accept-Encoding"), Scenario_.Encoding);
  if (!encoding.empty() && (!res.Body.empty() || spoil.PadBytes > 0)) {
    res.Body = CompressBody(res.Body, encoding, spoil.PadBytes);
    res.Headers.emplace_back("Content-Encoding", encoding);
    res.Headers.emplace_back("Vary", "Accept-Encoding");
  } else if (spoil.PadBytes > 0) {
    res.Body.append(spoil.PadBytes, ' ');
  }
  std::vector<std::string> notes;
  if (spoil.PadBytes > 0) notes.push_back("padded");
  if (spoil.TruncatePercent > 0) {
    // Content-Length then matches what is sent, so only the body itself shows the cut.
    res.Body.resize(res.Body.size() * static_cast<std::size_t>(spoil.TruncatePercent) / 100);
    notes.push_back("truncated");
  }
  for (const auto& note : notes) res.Note += (res.Note.empty() ? "" : ", ") + note;
  return res;
}

THttpResponse TPortalSite::Answer(TPortalPage page, const THttpRequest& req,
                                  const std::string& scheme,
                                  const std::function<TAnswer()>& produce, TSpoil& spoil) {
  // Which of the address's faults apply to this request.
  std::chrono::milliseconds delay{0};
  std::size_t chunkBytes = 0;
  std::chrono::milliseconds chunkInterval{0};
  int status = 0;
  bool drop = false, loop = false;
  TRefreshFault refresh = TRefreshFault::None;
  for (std::size_t i = 0; i < Scenario_.Faults.size(); ++i) {
    const auto& f = Scenario_.Faults[i];
    if (f.Page != page) continue;
    if (f.Times && FaultHits_[i] >= *f.Times) continue;
    ++FaultHits_[i];
    delay += std::chrono::milliseconds(f.DelayMs);
    if (f.ChunkBytes > 0) {
      chunkBytes = static_cast<std::size_t>(f.ChunkBytes);
      chunkInterval = std::chrono::milliseconds(f.ChunkIntervalMs);
    }
    if (f.Status && !status) status = f.Status;
    drop = drop || f.Drop;
    loop = loop || f.RedirectLoop;
    if (f.Refresh != TRefreshFault::None && refresh == TRefreshFault::None) refresh = f.Refresh;
    spoil.PadBytes += static_cast<std::size_t>(f.PadBytes);
    if (f.TruncatePercent && !spoil.TruncatePercent) spoil.TruncatePercent = f.TruncatePercent;
  }

  THttpResponse res;
  std::string note;
  if (drop) {
    res.Drop = true;
    note = "dropped";
  } else if (loop) {
    res = Finish({302, {{"Location", req.Target}}, {}, true}, req);
    note = "redirect loop";
  } else if (status) {
    res = Finish({status, {}, Pages_.Error(status), true}, req);
    note = "injected status";
  } else if (refresh != TRefreshFault::None) {
    // The request is processed now; the page's answer waits for the GET that the refresh causes.
    const auto slash = req.Path.rfind('/');
    const std::string target = refresh == TRefreshFault::Relative
                                   ? req.Path.substr(slash)
                                   : scheme + "://" + req.Header("Host") + req.Target;
    if (refresh != TRefreshFault::Endless) Stash_[req.Target] = produce();
    res = Finish(Page(Pages_.Refresh(target)), req);
    note = "refresh";
  }  // else no fault replaces the page: only the timing below applies
  res.Delay = delay;
  res.ChunkBytes = chunkBytes;
  res.ChunkInterval = chunkInterval;
  res.Note = note;
  return res;
}

std::optional<THttpResponse> TPortalSite::FromStash(const THttpRequest& req) {
  if (req.Method != "GET") return std::nullopt;
  const auto it = Stash_.find(req.Target);
  if (it == Stash_.end()) return std::nullopt;
  TAnswer answer = std::move(it->second);
  Stash_.erase(it);
  auto res = Finish(std::move(answer), req);
  res.Note = "after refresh";
  return res;
}

THttpResponse TPortalSite::HandlePortal(const THttpRequest& req) {
  std::lock_guard lock(Mutex_);
  if (auto stashed = FromStash(req)) return std::move(*stashed);
  const auto page = Route(req);
  if (!page) return Finish({404, {}, Pages_.NotFound(), true}, req);
  const auto produce = [&] { return Process(*page, req); };
  TSpoil spoil{0, 0};
  THttpResponse faulty = Answer(*page, req, "https", produce, spoil);
  if (faulty.Drop || !faulty.Note.empty()) return faulty;
  // No fault replaces the page; delays, slow and spoilt bodies may still apply.
  auto res = Finish(produce(), req, spoil);
  res.Delay = faulty.Delay;
  res.ChunkBytes = faulty.ChunkBytes;
  res.ChunkInterval = faulty.ChunkInterval;
  return res;
}

THttpResponse TPortalSite::HandleFeed(const THttpRequest& req) {
  std::lock_guard lock(Mutex_);
  if (auto stashed = FromStash(req)) return std::move(*stashed);
  if (req.Method != "GET" || req.Target != pa::kFeedPath || !Scenario_.Feed)
    return Finish({404, {}, "<html><body>404 Not Found</body></html>\n", false}, req);
  const auto produce = [this] {
    const auto& f = *Scenario_.Feed;
    if (f.Raw) return TAnswer{200, {}, *f.Raw, false};
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<orvena";
    if (f.Name) xml += " name=\"" + XmlText(*f.Name) + "\"";
    xml += ">\n  <id>" + XmlText(f.Id) + "</id>\n  <version>" + XmlText(f.Version) +
           "</version>\n  <url>" + XmlText(f.Url) + "</url>\n</orvena>\n";
    return TAnswer{200, {}, std::move(xml), false};
  };
  TSpoil spoil{0, 0};
  THttpResponse faulty = Answer(TPortalPage::Feed, req, "http", produce, spoil);
  if (faulty.Drop || !faulty.Note.empty()) return faulty;
  auto res = Finish(produce(), req, spoil);
  res.Delay = faulty.Delay;
  res.ChunkBytes = faulty.ChunkBytes;
  res.ChunkInterval = faulty.ChunkInterval;
  return res;
}

}  // namespace orvena
