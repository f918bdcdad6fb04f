// orvena-cli parse: what the statement parsers read from a saved page, so that a changed
// portal page can be checked without a session.
#include <cstdio>
#include <memory>
#include <ostream>

#include "cli/commands.h"
#include "cli/rows_output.h"
#include "common/invoice_format.h"
#include "common/text.h"
#include "net/charset_rule.h"
#include "session/fast_parser.h"
#include "session/invoice_parser.h"
#include "session/usage_parser.h"

namespace orvena::cli {
namespace {

struct TParseArgs {
  std::string Kind;
  std::string File;
  bool Json = false;
  std::string Error;
};

TParseArgs ReadArgs(const std::vector<std::string>& args) {
  TParseArgs result;
  std::vector<std::string> positional;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    std::string format;
    if (arg == "--format") {
      if (i + 1 >= args.size()) {
        result.Error = "--format needs a value (tsv or json)";
        return result;
      }
      format = args[++i];
    } else if (arg.rfind("--format=", 0) == 0) {
      format = arg.substr(9);
    } else if (arg.size() > 1 && arg[0] == '-' && arg != "--") {
      result.Error = "unknown option " + arg;
      return result;
    } else {
      positional.push_back(arg);
      continue;
    }
    if (format != "tsv" && format != "json") {
      result.Error = "unknown format \"" + format + "\" (tsv or json)";
      return result;
    }
    result.Json = format == "json";
  }
  if (positional.size() != 2) {
    result.Error = "usage: orvena-cli parse usage|fast|invoices|contracts FILE [--format tsv|json]";
    return result;
  }
  result.Kind = positional[0];
  result.File = positional[1];
  if (result.Kind != "usage" && result.Kind != "fast" && result.Kind != "invoices" &&
      result.Kind != "contracts")
    result.Error = "unknown page kind \"" + result.Kind + "\" (usage, fast, invoices, contracts)";
  return result;
}

std::optional<std::string> ReadFile(const std::string& path) {
  // A read error counts, not only a failed open: a folder opens but cannot be read.
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                             &std::fclose);
  if (!file) return std::nullopt;
  std::string bytes;
  char buffer[65536];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof(buffer), file.get())) > 0) bytes.append(buffer, n);
  if (std::ferror(file.get())) return std::nullopt;
  return bytes;
}

void PrintRows(std::ostream& out, bool json, TStatementView view,
               const std::vector<TViewRow>& rows) {
  if (json)
    out << nlohmann::json{{"rows", RowsToJson(rows)}}.dump(2) << '\n';
  else
    WriteCopyText(out, view, rows);
}

// A page that the statement's patterns could not search: nothing is printed.
int Unreadable(TContext& context, const std::string& error) {
  context.Err << "orvena-cli: the page could not be read (" << error << ")\n";
  return kExitFailed;
}

}  // namespace

int RunParse(TContext& context) {
  const TParseArgs args = ReadArgs(context.Args);
  if (!args.Error.empty()) {
    context.Err << "orvena-cli: " << args.Error << "\n";
    return kExitNotStarted;
  }
  const auto bytes = ReadFile(args.File);
  if (!bytes) {
    context.Err << "orvena-cli: cannot read \"" << args.File << "\"\n";
    return kExitNotStarted;
  }
  // The page as the request worker hands it to the parsers.
  const std::string page = ApplyCharsetRule(*bytes);

  if (args.Kind == "usage") {
    const TUsagePage usage = ParseUsagePage(page);
    if (!usage.Error.empty()) return Unreadable(context, usage.Error);
    if (args.Json) {
      const nlohmann::json out{{"contract", TextToJson(usage.Contract)},
                               {"rows", RowsToJson(usage.Table)}};
      context.Out << out.dump(2) << '\n';
    } else {
      WriteCopyText(context.Out, TStatementView::Vypis, ToViewRows(usage.Table));
    }
  } else if (args.Kind == "fast") {
    const TRychlyPage fast = ParseRychlyPage(page);
    if (!fast.Error.empty()) return Unreadable(context, fast.Error);
    PrintRows(context.Out, args.Json, TStatementView::Rychly, ToViewRows(fast.Rows));
  } else if (args.Kind == "invoices") {
    const auto rows = ParseInvoiceEntries(page, TNumberFormat::FromLocale());
    PrintRows(context.Out, args.Json, TStatementView::Faktury, ToViewRows(rows));
  } else {
    const TContractList contracts = ParseContractList(page);
    if (args.Json) {
      nlohmann::json pending = nlohmann::json::array();
      for (const auto& id : contracts.Pending) pending.push_back(Cp1250ToUtf8(id));
      const nlohmann::json out{{"customer", TextToJson(contracts.Customer)},
                               {"pending", std::move(pending)}};
      context.Out << out.dump(2) << '\n';
    } else {
      // No list view shows the contracts: one labelled line per value, tab-separated.
      if (contracts.Customer)
        context.Out << "customer\t" << Cp1250ToUtf8(*contracts.Customer) << '\n';
      for (const auto& id : contracts.Pending)
        context.Out << "pending\t" << Cp1250ToUtf8(id) << '\n';
    }
  }
  return kExitOk;
}

}  // namespace orvena::cli
