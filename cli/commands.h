// orvena-cli's commands: one class each, in a file of its own, listed once in Commands().
#pragma once

#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/config.h"

namespace CLI {
class App;
}

namespace orvena::cli {

// Exit statuses shared by every command.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitNotStarted = 2;     // refused command line, failed start check
inline constexpr int kExitIncomplete = 3;     // download: the session ended without a statement
inline constexpr int kExitInterrupted = 130;  // Ctrl+C, as a shell reports SIGINT

// What a command runs with once its command line has been parsed.
struct TContext {
  TConfig Config;
  std::string Path;  // "orvena-cli accounts add": the command as its help names it
  std::istream& In;
  std::ostream& Out;
  std::ostream& Err;
};

// One command: its subcommand with options and their Slovak help, and its work.
class TCommand {
 public:
  virtual ~TCommand() = default;
  // Adds the command to `parent` (the program or a command group) and returns it; the
  // options write into members of the command.
  virtual CLI::App* Define(CLI::App& parent) = 0;
  // Runs after a successful parse, when this command was chosen.
  virtual int Run(TContext& context) = 0;
};

// The factories, one per command file.
std::unique_ptr<TCommand> NewDownloadCommand();
std::unique_ptr<TCommand> NewParseCommand();
std::unique_ptr<TCommand> NewRequestCommand();
std::unique_ptr<TCommand> NewAccountsCommand();
std::unique_ptr<TCommand> NewCheckUpdateCommand();
std::unique_ptr<TCommand> NewHistoryCommand();

// Every command, in the order --help lists them. A new command is a file with its class and
// factory, plus its factory's declaration above and its line here.
inline std::vector<std::unique_ptr<TCommand>> Commands() {
  std::vector<std::unique_ptr<TCommand>> all;
  all.push_back(NewDownloadCommand());
  all.push_back(NewParseCommand());
  all.push_back(NewRequestCommand());
  all.push_back(NewAccountsCommand());
  all.push_back(NewCheckUpdateCommand());
  all.push_back(NewHistoryCommand());
  return all;
}

// A command line the command refuses after parsing (options that do not go together):
// "orvena-cli: MESSAGE (pomoc: PATH --help)" on standard error; returns kExitNotStarted.
int RefuseCommandLine(TContext& context, std::string_view message);

// The start checks of a command that makes requests (CheckConfig): false after printing
// every fault, and then the command exits with kExitNotStarted.
bool PassesStartChecks(TContext& context);

// With -o, says on standard error which traffic-log file the requests to `url` go to.
void AnnounceTrafficLog(TContext& context, const std::string& url);

// The --format option of a command: "tsv" (the default) or "json", and "csv" when asked for.
void AddFormatOption(CLI::App& command, std::string& format, bool withCsv = false);

}  // namespace orvena::cli
