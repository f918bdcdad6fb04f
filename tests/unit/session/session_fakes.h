// Stand-ins for the session's surroundings: a front end that records what the session
// tells it, and request workers that the test answers by hand (the portal is not run here).
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/text.h"
#include "net/http_thread.h"
#include "session/copy_text.h"
#include "session/random_source.h"
#include "session/session_host.h"

namespace orvena::test {

struct TLogEntry {
  std::string Text;
  int Progress = 0;
  TLogKind Kind = lkInfo;
  bool operator==(const TLogEntry&) const = default;
};

inline void PrintTo(const TLogEntry& e, std::ostream* os) {
  *os << "{\"" << Cp1250ToUtf8(e.Text) << "\", " << e.Progress << ", " << e.Kind << "}";
}

class TFakeHost final : public TSessionHost {
 public:
  std::optional<TKonto> Account;
  std::vector<TLogEntry> Log;
  bool Busy = false;
  int BusyEntered = 0;
  bool PanelShown = false;
  std::set<TStatementView> TabsShown;
  std::map<TStatementView, std::vector<TViewRow>> Views;
  std::vector<TStatementView> Cleared;
  std::vector<std::string> Contracts;
  int Chosen = -1;
  bool ContractPanel = false;
  std::deque<std::string> Answers;                             // InputQuery answers in order
  std::vector<std::pair<std::string, std::string>> Questions;  // caption, prompt
  std::vector<TInputKind> QuestionKinds;                       // masked or shown, in order
  std::vector<std::string> Messages;
  bool TimerEnabled = false;
  std::vector<TDownloadedStatements> Downloads;  // reported at each session end
  std::size_t LogSizeAtDownload = 0;             // entries written before the last report
  std::vector<TDownloadedStatements> Reads;      // reported when only the sign-out is left
  std::size_t LogSizeAtRead = 0;

  const TKonto* SelectedAccount() const override { return Account ? &*Account : nullptr; }
  void LogMessage(std::string_view text, int progress, TLogKind kind) override {
    Log.push_back({std::string(text), progress, kind});
    if (progress == 100) Busy = false;
  }
  void EnterBusyState() override {
    Busy = true;
    ++BusyEntered;
    PanelShown = false;
    TabsShown.clear();
  }
  void ShowStatementsPanel() override { PanelShown = true; }
  void ShowTab(TStatementView view) override { TabsShown.insert(view); }
  void ClearView(TStatementView view) override {
    Views[view].clear();
    Cleared.push_back(view);
  }
  void AppendRow(TStatementView view, std::string_view caption,
                 std::span<const std::string_view> subItems) override {
    Views[view].push_back(
        {std::string(caption), std::vector<std::string>(subItems.begin(), subItems.end())});
  }
  void ClearContracts() override {
    Contracts.clear();
    Chosen = -1;
  }
  int AddContract(std::string_view text) override {
    Contracts.emplace_back(text);
    return static_cast<int>(Contracts.size()) - 1;
  }
  int ChosenContract() const override { return Chosen; }
  void ChooseContract(int index) override { Chosen = index; }
  void ShowContractPanel(bool visible) override { ContractPanel = visible; }
  std::string InputQuery(std::string_view caption, std::string_view prompt,
                         TInputKind kind) override {
    Questions.emplace_back(caption, prompt);
    QuestionKinds.push_back(kind);
    if (Answers.empty()) return {};
    std::string answer = std::move(Answers.front());
    Answers.pop_front();
    return answer;
  }
  void ShowMessage(std::string_view text) override { Messages.emplace_back(text); }
  void EnableCommandTimer(bool enabled) override { TimerEnabled = enabled; }
  void StatementsRead(const TDownloadedStatements& statements) override {
    Reads.push_back(statements);
    LogSizeAtRead = Log.size();
  }
  void StatementsDownloaded(const TDownloadedStatements& statements) override {
    Downloads.push_back(statements);
    LogSizeAtDownload = Log.size();
  }
};

// Workers run nothing here: hand-overs happen in the test's own thread.
class TDirectUi final : public TUiThread {
 public:
  void Synchronize(const std::function<void()>& fn) override { fn(); }
  void WorkerStarted() override {}
  void WorkerFinished() override {}
};

class TFakeNet;

// A worker that keeps itself until the test answers it.
class TFakeWorker final : public THttpThread {
 public:
  TFakeWorker(TUiThread& ui, TFakeNet& net) : THttpThread(ui, {}), net_(net) {}
  bool StopRequested() const { return Terminated; }

 protected:
  void Start(std::unique_ptr<THttpThread> self) override;

 private:
  TFakeNet& net_;
};

class TFakeNet {
 public:
  TWorkerFactory Factory() {
    return [this] { return std::make_unique<TFakeWorker>(ui_, *this); };
  }

  void Keep(std::unique_ptr<THttpThread> worker) {
    pending_.push_back(std::move(worker));
    ++started_;
  }

  int Started() const { return started_; }
  std::size_t InFlight() const { return pending_.size(); }
  // The oldest request in flight (nullptr when none).
  TFakeWorker* Oldest() const {
    return pending_.empty() ? nullptr : static_cast<TFakeWorker*>(pending_.front().get());
  }
  TFakeWorker* Newest() const {
    return pending_.empty() ? nullptr : static_cast<TFakeWorker*>(pending_.back().get());
  }

  // Delivers a page to the oldest request in flight (or to `which`).
  void Answer(std::string page, TFakeWorker* which = nullptr) {
    Finish(which, true, [&](THttpThread& w) { w.Response = std::move(page); });
  }
  // Reports a failure: the error the worker recorded (none by default).
  void Fail(std::string message = {}, int code = 0, TFakeWorker* which = nullptr) {
    Finish(which, false, [&](THttpThread& w) {
      w.ErrorMessage = std::move(message);
      w.ErrorCode = code;
    });
  }

 private:
  void Finish(TFakeWorker* which, bool success, const std::function<void(THttpThread&)>& fill) {
    auto it = pending_.begin();
    if (which)
      while (it != pending_.end() && it->get() != which) ++it;
    if (it == pending_.end()) return;
    std::unique_ptr<THttpThread> worker = std::move(*it);
    pending_.erase(it);
    worker->Success = success;
    fill(*worker);
    if (worker->OnDone) worker->OnDone(*worker, success);
  }

  TDirectUi ui_;
  std::vector<std::unique_ptr<THttpThread>> pending_;
  int started_ = 0;
};

inline void TFakeWorker::Start(std::unique_ptr<THttpThread> self) {
  net_.Keep(std::move(self));
}

// Always the upper end of the range, so that the form bodies are known.
class TFixedRandom final : public TRandomSource {
 public:
  int Uniform(int, int high) override { return high; }
};

}  // namespace orvena::test
