#include "session/session.h"

#include <utility>

#include "common/text.h"
#include "common/url_encode.h"
#include "net/cookie_manager.h"
#include "session/session_texts.h"

namespace orvena {

using texts::Contains;

TSession::TSession(TSessionHost& host, TConfig config, TWorkerFactory newWorker)
    : host_(host),
      config_(std::move(config)),
      origin_(config_.PortalOrigin()),
      newWorker_(std::move(newWorker)),
      random_(std::make_unique<TRandomSource>()),
      numberFormat_(TNumberFormat::FromLocale()),
      self_(std::make_shared<TSession*>(this)) {}

TSession::~TSession() {
  // The workers outlive us; their done-handlers find the session gone and do nothing.
  self_.reset();
  if (Thread) Thread->Cancel();
  for (auto& [worker, cancelled] : trailing_) worker->Cancel();
}

bool TSession::RequestsInFlight() const {
  return Thread != nullptr || !trailing_.empty() || Command != cmNone;
}

void TSession::CancelAll() {
  closing_ = true;
  Cancelled = true;
  host_.EnableCommandTimer(false);
  Command = cmNone;
  if (Thread) Thread->Cancel();
  for (auto& [worker, cancelled] : trailing_) {
    cancelled = true;
    worker->Cancel();
  }
}

const TUsageTable* TSession::ContractTable(int index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= contractTables_.size()) return nullptr;
  return &contractTables_[static_cast<std::size_t>(index)];
}

// ---------------------------------------------------------------------------------------
// Start and cancel

void TSession::bStiahnutClick() {
  if (busy_)
    Cancel();
  else
    Start();
}

void TSession::Cancel() {
  Cancelled = true;
  if (Thread) Thread->Cancel();
}

void TSession::Start() {
  if (closing_) return;
  const bool previousCancelled = Cancelled;
  Cancelled = false;

  const TKonto* selected = host_.SelectedAccount();
  if (!selected) return;
  // A copy: the dialogs below may run the front end's event loop.
  const TKonto stored = *selected;

  Konto = TKonto{};
  Konto.Login = stored.Login;
  Konto.WebPID = stored.WebPID;
  Konto.ID = stored.ID;
  Konto.NoWebPID = stored.NoWebPID;
  Konto.Pass = stored.Pass.empty() ? host_.InputQuery(texts::kPasswordCaption,
                                                      texts::kPasswordPrompt, TInputKind::Password)
                                   : stored.Pass;
  Konto.SN = stored.Rychly && stored.SN.empty()
                 ? host_.InputQuery(texts::kSnCaption, texts::kSnPrompt, TInputKind::Code)
                 : stored.SN;

  if (Konto.Login.empty()) return host_.ShowMessage(texts::kNoLogin);
  if (Konto.Pass.empty()) return host_.ShowMessage(texts::kNoPassword);
  if (stored.Rychly && Konto.SN.empty()) return host_.ShowMessage(texts::kNoSn);

  Konto.Orvena = stored.Orvena;
  Konto.Faktury = stored.Faktury;
  Konto.Rychly = stored.Rychly;

  // What the ended session still has to do goes on beside the new one: a sign-out still
  // waiting for its timer tick starts now, with the old cookie store, and a sign-out in
  // flight keeps running. Their done-handlers see an older generation.
  host_.EnableCommandTimer(false);
  if (Command != cmNone) {
    const TCommand pending = Command;
    Command = cmNone;
    RunCommand(pending);
  }
  if (Thread) {
    trailing_.emplace(Thread, previousCancelled);
    Thread = nullptr;
  }
  ++generation_;

  busy_ = true;
  host_.EnterBusyState();
  host_.ClearView(TStatementView::Faktury);
  host_.ClearView(TStatementView::Vypis);
  host_.ClearView(TStatementView::Rychly);
  HasWebPID = false;
  HasID = false;
  host_.ShowContractPanel(false);
  host_.ClearContracts();
  contractTables_.clear();
  downloaded_ = TDownloadedStatements{};
  downloaded_.Login = Konto.Login;
  PendingContracts.clear();
  CustomerDN.clear();
  CookieManager = NewSessionCookieManager(config_.PortalHost, config_.EffectivePortalDomain());
  Login();
}

// ---------------------------------------------------------------------------------------
// The sequencer

void TSession::ScheduleCommand(TCommand code) {
  if (closing_) return;
  Command = code;
  if (code == cmLogout && !downloaded_.Empty()) host_.StatementsRead(downloaded_);
  host_.EnableCommandTimer(true);
}

void TSession::TimerCommandTimer() {
  host_.EnableCommandTimer(false);
  if (closing_) return;
  RunCommand(Command);
  Command = cmNone;
}

void TSession::RunCommand(TCommand code) {
  switch (code) {
    case cmLogin:
      return Login();
    case cmSMSAuth:
      return SMSAuth();
    case cmSpotreba:
      return Spotreba();
    case cmSpotreba2:
      return Spotreba2();
    case cmPuk:
      return Puk();
    case cmWebpid:
      return Webpid();
    case cmRychly:
      return Rychly();
    case cmFaktury:
      return Faktury();
    case cmFakturyData:
      return FakturyData();
    case cmLogout:
      return Logout();
    default:
      return;
  }
}

TCommand TSession::FirstStatementStep() const {
  if (Konto.Orvena) return cmSpotreba;
  if (Konto.Faktury) return cmFaktury;
  if (Konto.Rychly) return cmRychly;
  return cmLogout;
}

TCommand TSession::StepAfterSpotreba() const {
  if (Konto.Faktury) return cmFaktury;
  if (Konto.Rychly) return cmRychly;
  return cmLogout;
}

TCommand TSession::StepAfterFaktury() const {
  return Konto.Rychly ? cmRychly : cmLogout;
}

void TSession::FailureRule(THttpThread& Sender) {
  LogMessage(texts::FailureText(Cancelled, Sender.ErrorMessage, Sender.ErrorCode), 100, lkError);
}

void TSession::LogMessage(std::string_view text, int progress, TLogKind kind) {
  const bool ends = progress == 100 && busy_;
  if (progress == 100) busy_ = false;
  host_.LogMessage(text, progress, kind);
  if (ends && !downloaded_.Empty()) {
    const TDownloadedStatements downloaded = std::exchange(downloaded_, {});
    host_.StatementsDownloaded(downloaded);
  }
}

void TSession::StartRequest(THttpMethod method, const std::string& path,
                            const std::string& refererPath, std::string postData, THandler onDone) {
  auto worker = newWorker_();
  worker->Referer = origin_ + refererPath;
  worker->PostData = std::move(postData);
  worker->CookieManager = CookieManager;
  worker->OnDone = [self = std::weak_ptr<TSession*>(self_), generation = generation_, onDone](
                       THttpThread& Sender, bool Success) {
    if (const auto session = self.lock())
      (*session)->RequestDone(Sender, Success, generation, onDone);
  };
  // Thread is set before the worker starts, so that a worker reporting at once finds it.
  Thread = worker.get();
  if (method == THttpMethod::Post)
    THttpThread::Post(std::move(worker), origin_ + path);
  else
    THttpThread::Get(std::move(worker), origin_ + path);
}

void TSession::RequestDone(THttpThread& Sender, bool Success, std::uint64_t generation,
                           THandler onDone) {
  if (generation != generation_) {
    const auto it = trailing_.find(&Sender);
    const bool cancelled = it != trailing_.end() && it->second;
    if (it != trailing_.end()) trailing_.erase(it);
    return TrailingRequestDone(Sender, Success, cancelled);
  }
  (this->*onDone)(Sender, Success);
  if (Thread == &Sender) Thread = nullptr;
}

void TSession::TrailingRequestDone(THttpThread& Sender, bool Success, bool cancelled) {
  // Only a sign-out outlives its session. A newer session is running now, so its entry
  // leaves the progress bar alone (-1): progress 100 would end that session's busy state.
  if (Success)
    LogMessage(texts::kLoggedOut, -1, lkSuccess);
  else
    LogMessage(texts::FailureText(cancelled, Sender.ErrorMessage, Sender.ErrorCode), -1, lkError);
}

// ---------------------------------------------------------------------------------------
// Sign-in and SMS code

void TSession::Login() {
  LogMessage(texts::kLoginStart, 5, lkInfo);
  std::string body = "successURL=" + UrlEncode("/portal/dt");
  body += "&locale=sk";
  body += "&userName=" + UrlEncode(Konto.Login);
  body += "&password=" + UrlEncode(Konto.Pass);
  body += "&imageField.x=" + std::to_string(random_->Uniform(0, 63));
  body += "&imageField.y=" + std::to_string(random_->Uniform(0, 18));
  StartRequest(THttpMethod::Post, texts::kLoginPath, texts::kUsagePath, std::move(body),
               &TSession::LoginRequestDone);
}

TCommand TSession::AfterSignIn(const std::string& page, bool honourNoWebPID) {
  if (Contains(page, texts::kWebpidField)) HasWebPID = true;
  if (Contains(page, texts::kIdField)) HasID = true;
  if (HasWebPID && !(honourNoWebPID && Konto.NoWebPID)) return cmWebpid;
  if (HasID) return cmPuk;
  return FirstStatementStep();
}

void TSession::LoginRequestDone(THttpThread& Sender, bool Success) {
  if (!Success) return FailureRule(Sender);
  const std::string& page = Sender.Response;
  TCommand next = cmNone;
  if (Contains(page, texts::kSignedIn)) {
    LogMessage(texts::kLoginOk, 10, lkSuccess);
    next = AfterSignIn(page, true);
  } else if (Contains(page, texts::kWrongLogin)) {
    LogMessage(texts::kLoginWrong, 100, lkError);
  } else if (Contains(page, texts::kSmsField)) {
    next = cmSMSAuth;
  } else {
    LogMessage(texts::kLoginFailed, 100, lkError);
  }
  ScheduleCommand(next);
}

void TSession::SMSAuth() {
  LogMessage(texts::kSmsStart, 7, lkInfo);
  const std::string code =
      host_.InputQuery(texts::kSmsCaption, texts::kSmsPrompt, TInputKind::Code);
  StartRequest(THttpMethod::Post, texts::kSmsPath, texts::kLoginPath, "smsCode=" + UrlEncode(code),
               &TSession::SMSAuthRequestDone);
}

void TSession::SMSAuthRequestDone(THttpThread& Sender, bool Success) {
  if (!Success) return FailureRule(Sender);
  const std::string& page = Sender.Response;
  TCommand next = cmNone;
  if (Contains(page, texts::kSignedIn)) {
    LogMessage(texts::kSmsOk, 10, lkSuccess);
    LogMessage(texts::kLoginOk, 10, lkSuccess);
    // The portal asked for the webPID after the SMS code: "do not use webPID" cannot skip it.
    next = AfterSignIn(page, false);
  } else if (Contains(page, texts::kWrongLogin)) {
    LogMessage(texts::kSmsWrong, 100, lkError);
  } else {
    LogMessage(texts::kLoginFailed, 100, lkError);
  }
  ScheduleCommand(next);
}

// ---------------------------------------------------------------------------------------
// The code checks

void TSession::Webpid() {
  LogMessage(texts::kWebpidStart, 15, lkInfo);
  // An asked code serves this one request; it is not kept in Konto.
  const std::string code =
      Konto.WebPID.empty()
          ? host_.InputQuery(texts::kWebpidCaption, texts::kWebpidPrompt, TInputKind::Code)
          : Konto.WebPID;
  StartRequest(THttpMethod::Post, texts::kWebpidPath, texts::kUsagePath, "pid=" + UrlEncode(code),
               &TSession::WebpidRequestDone);
}

void TSession::WebpidRequestDone(THttpThread& Sender, bool Success) {
  if (!Success) return FailureRule(Sender);
  TCommand next;
  if (Contains(Sender.Response, texts::kWebpidRejected)) {
    if (HasID) {
      LogMessage(texts::kWebpidWrong, 20, lkError);
      next = cmPuk;
    } else {
      LogMessage(texts::kWebpidWrong, 100, lkError);
      next = cmLogout;
    }
  } else {
    LogMessage(texts::kWebpidOk, 20, lkSuccess);
    next = FirstStatementStep();
  }
  ScheduleCommand(next);
}

void TSession::Puk() {
  LogMessage(texts::kPukStart, 25, lkInfo);
  // The answer goes into the session's copy only; the next download asks again.
  if (Konto.ID.empty())
    Konto.ID = host_.InputQuery(texts::kPukCaption, texts::kPukPrompt, TInputKind::Code);
  StartRequest(THttpMethod::Post, texts::kPukPath, texts::kUsagePath, "id=" + UrlEncode(Konto.ID),
               &TSession::PukRequestDone);
}

void TSession::PukRequestDone(THttpThread& Sender, bool Success) {
  if (!Success) return FailureRule(Sender);
  const std::string& page = Sender.Response;
  TCommand next;
  if (!Contains(page, texts::kIdField)) {
    LogMessage(texts::kPukOk, 30, lkSuccess);
    next = FirstStatementStep();
  } else {
    LogMessage(Contains(page, texts::kPukRejected) ? texts::kPukWrong : texts::kPukFailed, 100,
               lkError);
    next = cmLogout;
  }
  ScheduleCommand(next);
}

// ---------------------------------------------------------------------------------------
// Sign-out

void TSession::Logout() {
  LogMessage(texts::kLogoutStart, 90, lkInfo);
  StartRequest(THttpMethod::Get, texts::kLogoutPath, texts::kRootPath, {},
               &TSession::LogoutRequestDone);
}

void TSession::LogoutRequestDone(THttpThread& Sender, bool Success) {
  if (!Success) return FailureRule(Sender);
  LogMessage(texts::kLoggedOut, 100, lkSuccess);
}

}  // namespace orvena
