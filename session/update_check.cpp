#include "session/update_check.h"

#include <exception>
#include <utility>

#include "common/text.h"

namespace orvena {

std::string UpdateFeedUrl(const TConfig& config) {
  return config.UpdateOrigin() + std::string(kUpdateFeedPath);
}

TUpdateCheck::TUpdateCheck(TWorkerFactory newWorker, std::string feedUrl, TUpdateLog log,
                           TNewerFound newerFound)
    : newWorker_(std::move(newWorker)),
      feedUrl_(std::move(feedUrl)),
      log_(std::move(log)),
      newerFound_(std::move(newerFound)) {}

TUpdateCheck::~TUpdateCheck() {
  Cancel();
}

void TUpdateCheck::DownLoadNewVersion() {
  if (state_ != TState::Idle) return;
  log_("Kontrola aktualizácií ..."_w, -1, lkInfo);
  state_ = TState::Done;
  // A failed start is dropped silently: the update check must never stop the program.
  try {
    auto worker = newWorker_ ? newWorker_() : nullptr;
    if (!worker) return;
    // Anyone on the path can answer the plain-HTTP feed: it gets the small cap.
    worker->BodyLimit = TBodyLimit::Feed;
    std::weak_ptr<char> alive = alive_;
    worker->OnDone = [this, alive](THttpThread& sender, bool success) {
      if (alive.expired()) return;
      UpdateRequestDone(sender, success);
    };
    state_ = TState::Fetching;
    THttpThread* started = THttpThread::Get(std::move(worker), feedUrl_);
    if (state_ == TState::Fetching) worker_ = started;  // unless it reported already
  } catch (const std::exception&) {
    worker_ = nullptr;
    state_ = TState::Done;
  }
}

void TUpdateCheck::UpdateRequestDone(THttpThread& sender, bool success) {
  if (state_ != TState::Fetching) return;  // cancelled meanwhile
  worker_ = nullptr;
  state_ = TState::Done;
  if (!success) {
    log_(std::string("Chyba v spojení so serverom (Error: "_w) + sender.ErrorMessage +
             " | ErrorCode: " + std::to_string(sender.ErrorCode) + ")",
         -1, lkError);
    return;
  }
  delivered_ = true;
  feed_ = JudgeUpdateFeed(sender.Response);
  switch (feed_.Verdict) {
    case TFeedVerdict::Unreadable:
      return;
    case TFeedVerdict::Incomplete:
      log_("Napodarilo sa zistiť poslednú verziu programu"_w, -1, lkError);
      return;
    case TFeedVerdict::NotNewer:
      log_("Nebola nájdená žiadna novšia verzia programu"_w, -1, lkSuccess);
      return;
    case TFeedVerdict::Newer:
      log_(std::string("Bola nájdená novšia verzia programu ("_w) + feed_.NewText() + ")", -1,
           lkSuccess);
      if (newerFound_) newerFound_(feed_);
      return;
  }
}

void TUpdateCheck::Cancel() {
  if (state_ != TState::Fetching) return;
  state_ = TState::Done;
  if (worker_) worker_->Cancel();
  worker_ = nullptr;
}

}  // namespace orvena
