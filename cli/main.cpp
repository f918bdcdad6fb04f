// orvena-cli: the download session, parsers, accounts and update check without a window.
#include <iostream>
#include <string_view>

#include "cli/commands.h"
#include "common/app_folder.h"
#include "common/config.h"

namespace {

constexpr std::string_view kUsage =
    "Usage: orvena-cli [-o] [GLOBAL OPTIONS] COMMAND [ARGUMENTS]\n"
    "\n"
    "Commands:\n"
    "  download [--account LOGIN] [--format tsv|json]\n"
    "  download --login LOGIN [--usage] [--invoices] [--fast] [--sn SN] [--id CODE]\n"
    "           [--webpid CODE] [--no-webpid] [--format tsv|json]\n"
    "  parse usage|fast|invoices|contracts FILE [--format tsv|json]\n"
    "  request [--referer URL] [--post BODY] [--raw] URL [URL ...]\n"
    "  accounts list [--format tsv|json]\n"
    "  accounts add LOGIN [FLAGS]\n"
    "  accounts set LOGIN [FLAGS] [--rename NEW]\n"
    "  accounts delete LOGIN\n"
    "  check-update [--format tsv|json]\n"
    "  history usage|fast|invoices [--account LOGIN] [--contract NUMBER] [--since DATE]\n"
    "          [--format tsv|json|csv]\n"
    "  history forget LOGIN\n"
    "\n"
    "FLAGS: --usage|--no-usage --invoices|--no-invoices --fast|--no-fast --sn SN --id CODE\n"
    "       --webpid CODE --no-webpid|--use-webpid --password|--no-password\n"
    "\n"
    "The password is never an argument: it is the stored one, else $ORVENA_PASSWORD, else\n"
    "the answer to the prompt.\n"
    "\n";

}  // namespace

int main(int argc, char** argv) {
  using namespace orvena;
  std::vector<std::string> args(argv + 1, argv + argc);

  TConfig defaults;
  for (const auto& problem : ApplyInstallationConfig(defaults))
    std::cerr << "orvena-cli: " << problem << "\n";

  auto line = ParseCommandLine(args, defaults);
  if (!line.Error.empty()) {
    std::cerr << "orvena-cli: " << line.Error << "\n";
    return cli::kExitNotStarted;
  }
  if (line.Help) {
    std::cout << kUsage << GlobalOptionsHelp();
    return cli::kExitOk;
  }
  if (line.Version) {
    std::cout << "orvena-cli 1.6.1\n";
    return cli::kExitOk;
  }
  if (line.Rest.empty()) {
    std::cerr << kUsage << GlobalOptionsHelp();
    return cli::kExitNotStarted;
  }

  const std::string command = line.Rest.front();
  cli::TContext context{
      line.Config, {line.Rest.begin() + 1, line.Rest.end()}, std::cin, std::cout, std::cerr};
  if (command == "download") return cli::RunDownload(context);
  if (command == "parse") return cli::RunParse(context);
  if (command == "request") return cli::RunRequest(context);
  if (command == "accounts") return cli::RunAccounts(context);
  if (command == "check-update") return cli::RunCheckUpdate(context);
  if (command == "history") return cli::RunHistory(context);
  std::cerr << "orvena-cli: unknown command \"" << command << "\" (see orvena-cli --help)\n";
  return cli::kExitNotStarted;
}
