// orvena-cli's commands: one file each, all with the same shape.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "common/config.h"

namespace orvena::cli {

struct TContext {
  TConfig Config;
  std::vector<std::string> Args;  // the command's own arguments, after its name
  std::istream& In;
  std::ostream& Out;
  std::ostream& Err;
};

// Exit statuses shared by every command.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitNotStarted = 2;

int RunDownload(TContext& context);
int RunParse(TContext& context);
int RunRequest(TContext& context);
int RunAccounts(TContext& context);
int RunCheckUpdate(TContext& context);
int RunHistory(TContext& context);

}  // namespace orvena::cli
