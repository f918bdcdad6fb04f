#include "cli/download_host.h"

#include <ostream>
#include <utility>

#include "common/text.h"
#include "session/session.h"

namespace orvena::cli {

TCliHost::TCliHost(TEventLoop& loop, std::ostream& err, TKonto account, TPromptReader prompt)
    : loop_(loop), err_(err), account_(std::move(account)), prompt_(std::move(prompt)) {}

void TCliHost::LogMessage(std::string_view text, int progress, TLogKind kind) {
  TCliLogEntry entry{std::time(nullptr), std::string(text), progress, kind};
  // Written in one piece: standard error is unbuffered, so each part would be a system call
  // of its own, and another program writing there could come in between.
  std::string line = EntryTimestamp(entry.Time);
  line += " - ";
  line += Cp1250ToUtf8(text);
  line += '\n';
  err_ << line << std::flush;
  log_.push_back(std::move(entry));
}

void TCliHost::EnterBusyState() {
  started_ = true;
  tabs_.clear();
}

void TCliHost::AppendRow(TStatementView view, std::string_view caption,
                         std::span<const std::string_view> subItems) {
  views_[view].push_back(
      {std::string(caption), std::vector<std::string>(subItems.begin(), subItems.end())});
}

void TCliHost::ClearContracts() {
  contracts_.clear();
  chosen_ = -1;
}

int TCliHost::AddContract(std::string_view text) {
  contracts_.emplace_back(text);
  return static_cast<int>(contracts_.size()) - 1;
}

std::string TCliHost::InputQuery(std::string_view caption, std::string_view prompt,
                                 TInputKind kind) {
  // Only the password is read without echo; the codes are typed from an SMS or a card.
  return prompt_(caption, prompt, kind == TInputKind::Password);
}

void TCliHost::ShowMessage(std::string_view text) {
  err_ << Cp1250ToUtf8(text) << std::endl;
}

void TCliHost::EnableCommandTimer(bool enabled) {
  if (!enabled) {
    if (timer_ != 0) loop_.StopTimer(timer_);
    timer_ = 0;
    return;
  }
  if (timer_ != 0) return;  // already armed: an enabled timer keeps its schedule
  timer_ = loop_.StartTimer(std::chrono::milliseconds(10), [this] {
    timer_ = 0;
    if (session_) session_->TimerCommandTimer();
  });
}

void TCliHost::StatementsRead(const TDownloadedStatements& statements) {
  if (history_) history_->Start(statements);
}

void TCliHost::StatementsDownloaded(const TDownloadedStatements& statements) {
  statements_ = statements;
  if (!history_) return;
  for (const std::string& entry : history_->Finish(statements)) {
    LogMessage(entry, -1, lkWarning);
    log_.back().History = true;
  }
}

}  // namespace orvena::cli
