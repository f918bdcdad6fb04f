// The download session: one press of the download button becomes a chain of portal
// requests (sign-in, SMS code, code checks, statements, sign-out) driven by the one-shot
// command timer. It reaches its front end only through TSessionHost; every call comes in
// the user-interface thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "accounts/konto.h"
#include "common/config.h"
#include "common/invoice_format.h"
#include "net/http_thread.h"
#include "session/random_source.h"
#include "session/session_host.h"
#include "session/usage_parser.h"

namespace orvena {

// The pending-command codes. Code 1 is not used; 0, 1 and codes above 11 run nothing.
enum TCommand : std::uint8_t {
  cmNone = 0,
  cmLogin = 2,
  cmSMSAuth = 3,
  cmSpotreba = 4,
  cmSpotreba2 = 5,
  cmPuk = 6,
  cmWebpid = 7,
  cmRychly = 8,
  cmFaktury = 9,
  cmFakturyData = 10,
  cmLogout = 11,
};

class TSession {
 public:
  // host: the front end; config: portal origin and domain; newWorker: makes the request
  // workers (real ones: [&]{ return std::make_unique<THttpThread>(ui, netSettings); }).
  TSession(TSessionHost& host, TConfig config, TWorkerFactory newWorker);
  ~TSession();
  TSession(const TSession&) = delete;
  TSession& operator=(const TSession&) = delete;

  void bStiahnutClick();     // the download button: starts a session when idle, cancels when busy
  void TimerCommandTimer();  // the host's one-shot 10 ms command timer fired
  void cbContractChange();   // the user chose another entry of cbContract (not raised by code)

  // True between the start's busy state and the first log entry with progress 100.
  bool Busy() const { return busy_; }
  // Any request of this or an ended session (the trailing sign-out) still running, or a
  // step still pending on the command timer: the session has more to say.
  bool RequestsInFlight() const;
  // Closing the window: cancel every request in flight and start nothing more. The front
  // end then waits for its workers, serving their hand-overs.
  void CancelAll();
  // The usage table filed under cbContract entry `index`; nullptr when there is none.
  const TUsageTable* ContractTable(int index) const;

  // The command the timer will run next (cmNone when nothing is pending).
  TCommand PendingCommand() const { return Command; }

  // For tests: the source of the image-button coordinates and the separators of invoice
  // amounts (by default a clock-seeded generator and the user's locale).
  void SetRandomSource(std::unique_ptr<TRandomSource> source) { random_ = std::move(source); }
  void SetNumberFormat(TNumberFormat format) { numberFormat_ = std::move(format); }
  // For tests: the bounds of the statement pages' pattern searches (by default the library's).
  void SetSearchLimits(TSearchLimits limits) { searchLimits_ = limits; }

 private:
  using THandler = void (TSession::*)(THttpThread& Sender, bool Success);

  // The sequencer.
  void ScheduleCommand(TCommand code);
  void RunCommand(TCommand code);
  void FailureRule(THttpThread& Sender);
  TCommand FirstStatementStep() const;
  TCommand StepAfterSpotreba() const;
  TCommand StepAfterFaktury() const;
  void Start();
  void Cancel();

  // The session's only report; tracks the end of the busy state.
  void LogMessage(std::string_view text, int progress, TLogKind kind);

  // Sets up one worker of the session and starts it.
  void StartRequest(THttpMethod method, const std::string& path, const std::string& refererPath,
                    std::string postData, THandler onDone);
  void RequestDone(THttpThread& Sender, bool Success, std::uint64_t generation, THandler onDone);
  void TrailingRequestDone(THttpThread& Sender, bool Success, bool cancelled);

  // Sign-in and SMS code.
  void Login();
  void LoginRequestDone(THttpThread& Sender, bool Success);
  void SMSAuth();
  void SMSAuthRequestDone(THttpThread& Sender, bool Success);
  TCommand AfterSignIn(const std::string& page, bool honourNoWebPID);

  // The code checks.
  void Webpid();
  void WebpidRequestDone(THttpThread& Sender, bool Success);
  void Puk();
  void PukRequestDone(THttpThread& Sender, bool Success);

  // The statements.
  void Spotreba();
  void SpotrebaRequestDone(THttpThread& Sender, bool Success);
  void Spotreba2();
  void Spotreba2RequestDone(THttpThread& Sender, bool Success);
  // Files a usage table that ParseUsagePage read (its contract entry, the usage list).
  void ParseSpotreba(TUsagePage parsed);
  void UpdateSpotrebaList(const TUsageTable& table);
  // Files the contracts still to fetch and the customer identifier of the selector.
  void TakeContracts(TContractList list);
  void Rychly();
  void RychlyRequestDone(THttpThread& Sender, bool Success);
  void ParseRychly(TUsageTable rows);
  void Faktury();
  void FakturyRequestDone(THttpThread& Sender, bool Success);
  void FakturyData();
  void FakturyDataRequestDone(THttpThread& Sender, bool Success);

  // Sign-out.
  void Logout();
  void LogoutRequestDone(THttpThread& Sender, bool Success);

  TSessionHost& host_;
  TConfig config_;
  std::string origin_;  // "https://" + portal host (+ port)
  TWorkerFactory newWorker_;
  std::unique_ptr<TRandomSource> random_;
  TNumberFormat numberFormat_;
  TSearchLimits searchLimits_;

  // The session members.
  TKonto Konto;
  TCommand Command = cmNone;
  bool Cancelled = false;
  THttpThread* Thread = nullptr;  // the request in flight of the current session
  bool HasWebPID = false;
  bool HasID = false;
  std::shared_ptr<TCookieManager> CookieManager;
  std::vector<std::string> PendingContracts;
  std::string CustomerDN;
  std::string RootNode;

  bool busy_ = false;
  bool closing_ = false;  // CancelAll: nothing new is started
  // Bumped at every start; a done-handler of an older generation belongs to an ended
  // session whose sign-out was still in flight.
  std::uint64_t generation_ = 0;
  // Requests of ended sessions still in flight, with the Cancelled flag of their session.
  std::map<THttpThread*, bool> trailing_;
  // The usage tables filed under the cbContract entries, by entry index.
  std::vector<TUsageTable> contractTables_;
  // What this session has read so far, reported to the host when it ends.
  TDownloadedStatements downloaded_;
  // Lets the done-handlers of workers that outlive the session find out.
  std::shared_ptr<TSession*> self_;
};

}  // namespace orvena
