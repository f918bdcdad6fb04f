// orvena-cli parse: what the statement parsers read from a saved page, so that a changed
// portal page can be checked without a session.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <memory>
#include <ostream>

#include "cli/command_support.h"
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

// A page that the statement's patterns could not search: nothing is printed.
int Unreadable(TContext& context, const std::string& error) {
  context.Err << "orvena-cli: stránku sa nepodarilo prečítať (" << error << ")\n";
  return kExitFailed;
}

class TParseCommand final : public TCommand {
 public:
  CLI::App* Define(CLI::App& parent) override {
    CLI::App* app = parent.add_subcommand(
        "parse",
        "Vypíše, čo parser výpisu prečíta z uloženej stránky portálu. Na stránku sa použije\n"
        "pravidlo znakovej sady ako pri sťahovaní.");
    SetSynopsis(*app, "orvena-cli parse usage|fast|invoices|contracts FILE [--format tsv|json]");
    app->add_option("KIND", kind_, "usage, fast, invoices alebo contracts")
        ->required()
        ->check(CLI::Validator(
            [](const std::string& value) {
              return value == "usage" || value == "fast" || value == "invoices" ||
                             value == "contracts"
                         ? std::string()
                         : "čaká sa usage, fast, invoices alebo contracts, nie \"" + value + "\"";
            },
            std::string()));
    app->add_option("FILE", file_, "uložená stránka")->required();
    AddFormatOption(*app, format_);
    return app;
  }

  int Run(TContext& context) override {
    const auto bytes = ReadFile(file_);
    if (!bytes) {
      context.Err << "orvena-cli: súbor \"" << file_ << "\" sa nedá prečítať\n";
      return kExitNotStarted;
    }
    // The page as the request worker hands it to the parsers.
    const std::string page = ApplyCharsetRule(*bytes);
    const bool json = format_ == "json";
    std::ostream& out = context.Out;

    if (kind_ == "usage") {
      const TUsagePage usage = ParseUsagePage(page);
      if (!usage.Error.empty()) return Unreadable(context, usage.Error);
      if (json)
        out << TJson{{"contract", TextToJson(usage.Contract)},
                     {"rows", UsageRowsToJson(usage.Table)}}
                   .dump(2)
            << '\n';
      else
        WriteTsvRows(out, TStatementView::Vypis, ToViewRows(usage.Table));
    } else if (kind_ == "fast") {
      const TRychlyPage fast = ParseRychlyPage(page);
      if (!fast.Error.empty()) return Unreadable(context, fast.Error);
      const TUsageTable& rows = fast.Rows;
      if (json)
        out << TJson{{"rows", UsageRowsToJson(rows)}}.dump(2) << '\n';
      else
        WriteTsvRows(out, TStatementView::Rychly, ToViewRows(rows));
    } else if (kind_ == "invoices") {
      const TInvoiceEntries read = ReadInvoiceEntries(page);
      if (!read.Error.empty()) return Unreadable(context, read.Error);
      const std::vector<TInvoiceEntry>& entries = read.Entries;
      std::vector<TInvoiceRow> rows;
      for (const auto& entry : entries)
        rows.push_back(InvoiceRow(entry, TNumberFormat::FromLocale()));
      if (json)
        out << TJson{{"rows", InvoiceRowsToJson(ToViewRows(rows), &entries)}}.dump(2) << '\n';
      else
        WriteTsvRows(out, TStatementView::Faktury, ToViewRows(rows));
    } else {
      const TContractList contracts = ParseContractList(page);
      if (!contracts.Error.empty()) return Unreadable(context, contracts.Error);
      if (json) {
        TJson pending = TJson::array();
        for (const auto& id : contracts.Pending) pending.push_back(Cp1250ToUtf8(id));
        out << TJson{{"customer", TextToJson(contracts.Customer)}, {"pending", std::move(pending)}}
                   .dump(2)
            << '\n';
      } else {
        // No list view shows the contracts: one labelled line per value, tab-separated.
        if (contracts.Customer) out << "customer\t" << Cp1250ToUtf8(*contracts.Customer) << '\n';
        for (const auto& id : contracts.Pending) out << "pending\t" << Cp1250ToUtf8(id) << '\n';
      }
    }
    return kExitOk;
  }

 private:
  std::string kind_, file_, format_ = "tsv";
};

}  // namespace

std::unique_ptr<TCommand> NewParseCommand() {
  return std::make_unique<TParseCommand>();
}

}  // namespace orvena::cli
