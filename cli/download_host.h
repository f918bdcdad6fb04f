// The front end of `orvena-cli download`: what the window shows is recorded here, log
// entries go to standard error as they are written, dialogs become prompts.
#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>
#include <functional>
#include <iosfwd>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "accounts/konto.h"
#include "cli/log_entry.h"
#include "history/history_recorder.h"
#include "net/event_loop.h"
#include "session/copy_text.h"
#include "session/session_host.h"

namespace orvena {
class TSession;
}

namespace orvena::cli {

// Reads one answer for a dialog: caption and prompt are shown, the line is returned in
// Windows-1250; end of input gives the empty answer.
using TPromptReader =
    std::function<std::string(std::string_view caption, std::string_view prompt, bool secret)>;

class TCliHost final : public TSessionHost {
 public:
  TCliHost(TEventLoop& loop, std::ostream& err, TKonto account, TPromptReader prompt);

  void Attach(TSession& session) { session_ = &session; }

  // TSessionHost
  const TKonto* SelectedAccount() const override { return &account_; }
  void LogMessage(std::string_view text, int progress, TLogKind kind) override;
  void EnterBusyState() override;
  void ShowStatementsPanel() override {}
  void ShowTab(TStatementView view) override { tabs_.insert(view); }
  void ClearView(TStatementView view) override { views_[view].clear(); }
  void AppendRow(TStatementView view, std::string_view caption,
                 std::span<const std::string_view> subItems) override;
  void ClearContracts() override;
  int AddContract(std::string_view text) override;
  int ChosenContract() const override { return chosen_; }
  void ChooseContract(int index) override { chosen_ = index; }
  void ShowContractPanel(bool) override {}
  std::string InputQuery(std::string_view caption, std::string_view prompt,
                         TInputKind kind) override;
  void ShowMessage(std::string_view text) override;
  void EnableCommandTimer(bool enabled) override;
  // Starts keeping the statements in the history while the sign-out runs.
  void StatementsRead(const TDownloadedStatements& statements) override;
  // Keeps the statements for the report; a history failure becomes a warning entry.
  void StatementsDownloaded(const TDownloadedStatements& statements) override;

  // The history the downloads go into (none unless called).
  void KeepHistory(const TConfig& config) { history_.emplace(config); }

  // What the session left behind.
  bool Started() const { return started_; }
  const std::vector<TCliLogEntry>& Log() const { return log_; }
  bool TabShown(TStatementView view) const { return tabs_.count(view) != 0; }
  const std::vector<TViewRow>& Rows(TStatementView view) { return views_[view]; }
  const std::vector<std::string>& Contracts() const { return contracts_; }
  // What the session read, as it reported it at its end (empty when it read nothing).
  const TDownloadedStatements& Statements() const { return statements_; }

 private:
  TEventLoop& loop_;
  std::ostream& err_;
  TKonto account_;
  TPromptReader prompt_;
  TSession* session_ = nullptr;
  std::uint64_t timer_ = 0;  // the armed command timer, 0 when none

  bool started_ = false;
  std::vector<TCliLogEntry> log_;
  std::set<TStatementView> tabs_;
  std::map<TStatementView, std::vector<TViewRow>> views_;
  std::vector<std::string> contracts_;
  int chosen_ = -1;
  std::optional<THistoryRecorder> history_;
  TDownloadedStatements statements_;
};

}  // namespace orvena::cli
