// orvena-cli history: what the statement history keeps, as tables or JSON, and the removal of
// one account's history.
#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <charconv>
#include <chrono>
#include <fstream>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/command_support.h"
#include "cli/commands.h"
#include "common/invoice_format.h"
#include "common/text.h"
#include "history/forecast.h"
#include "history/history_folder.h"
#include "history/history_store.h"
#include "history/row_forecast.h"
#include "history/statement_values.h"

namespace orvena::cli {
namespace {

using nlohmann::ordered_json;

// What the listing subcommands read from the command line.
struct THistoryArgs {
  std::string What;  // usage, fast or invoices
  THistoryFilter Filter;
  std::string Format = "tsv";
};

// "2026-12-01" or "01.12.2026" -> "2026-12-01"; empty when it is no date.
std::string SinceDate(const std::string& text) {
  if (IsoDay(text)) return text.substr(0, 10) == text ? text : std::string();
  const std::string iso = StatedAtIso(text);
  return iso.size() == 10 && text.size() == 10 ? iso : std::string();
}

// The shortest text that reads back as the same number.
std::string NumberText(std::optional<double> value) {
  if (!value) return {};
  char text[32];
  const auto [end, ec] = std::to_chars(text, text + sizeof text, *value);
  return ec == std::errc() ? std::string(text, end) : std::string();
}

std::string Euro(std::optional<double> value) {
  if (!value) return {};
  char text[32];
  const auto [end, ec] =
      std::to_chars(text, text + sizeof text, *value, std::chars_format::fixed, 2);
  return ec == std::errc() ? std::string(text, end) : std::string();
}

ordered_json NumberOrNull(std::optional<double> value) {
  return value ? ordered_json(*value) : ordered_json(nullptr);
}

ordered_json TextOrNull(const std::string& text) {
  return text.empty() ? ordered_json(nullptr) : ordered_json(text);
}

// One table of UTF-8 fields, written as tab-separated lines or as CSV (RFC 4180).
class TTable {
 public:
  TTable(std::ostream& out, bool csv) : out_(out), csv_(csv) {}
  void Line(const std::vector<std::string>& fields) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (i > 0) out_ << (csv_ ? ',' : '\t');
      out_ << (csv_ ? Csv(fields[i]) : Tsv(fields[i]));
    }
    out_ << (csv_ ? "\r\n" : "\n");
  }

 private:
  static std::string Csv(const std::string& field) {
    if (field.find_first_of(",\"\r\n") == std::string::npos) return field;
    std::string quoted = "\"";
    for (const char c : field) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
  }
  static std::string Tsv(std::string field) {
    for (char& c : field)
      if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    return field;
  }
  std::ostream& out_;
  bool csv_;
};

ordered_json ForecastJson(const TForecast& forecast) {
  static constexpr const char* kKinds[] = {"runs-out", "lasts",     "used-up",
                                           "flat",     "unlimited", "too-few-points"};
  ordered_json out = {{"kind", kKinds[static_cast<int>(forecast.Kind)]}, {"date", nullptr}};
  if (forecast.Kind == TForecastKind::RunsOut) {
    const std::string dotted = DottedDay(forecast.Date);  // dd.mm.yyyy
    out["date"] = dotted.substr(6, 4) + "-" + dotted.substr(3, 2) + "-" + dotted.substr(0, 2);
  }
  out["text"] = Cp1250ToUtf8(ForecastText(forecast));
  return out;
}

// Without a store (no history kept yet) the lists are empty.
void WriteRows(std::ostream& out, const THistoryArgs& args, THistoryStore* store) {
  const bool fast = args.What == "fast";
  const char* place = fast ? "serial" : "contract";
  const auto rows =
      store ? store->Rows(fast ? TStatementKind::Fast : TStatementKind::Usage, args.Filter)
            : std::vector<THistoryRow>();
  if (args.Format == "json") {
    ordered_json list = ordered_json::array();
    for (const THistoryRow& row : rows) {
      ordered_json points = ordered_json::array();
      for (const THistoryPoint& p : row.Points)
        points.push_back({{"date", p.Time()},
                          {"downloaded", p.Downloaded},
                          {"value", p.Value ? ordered_json(Cp1250ToUtf8(*p.Value)) : nullptr},
                          {"quantity", NumberOrNull(p.Quantity)},
                          {"unit", Cp1250ToUtf8(p.Unit)},
                          {"unlimited", p.Unlimited}});
      list.push_back({{"account", Cp1250ToUtf8(row.Login)},
                      {place, Cp1250ToUtf8(row.Contract)},
                      {"caption", Cp1250ToUtf8(row.Caption)},
                      {"forecast", ForecastJson(RowForecast(*store, row))},
                      {"points", std::move(points)}});
    }
    out << ordered_json{{"rows", std::move(list)}}.dump(2) << "\n";
    return;
  }
  TTable table(out, args.Format == "csv");
  table.Line({"account", place, "caption", "date", "downloaded", "value", "quantity", "unit",
              "unlimited"});
  for (const THistoryRow& row : rows)
    for (const THistoryPoint& p : row.Points)
      table.Line({Cp1250ToUtf8(row.Login), Cp1250ToUtf8(row.Contract), Cp1250ToUtf8(row.Caption),
                  p.Time(), p.Downloaded, Cp1250ToUtf8(p.Value.value_or(std::string())),
                  NumberText(p.Quantity), Cp1250ToUtf8(p.Unit), p.Unlimited ? "1" : "0"});
}

void WriteInvoices(std::ostream& out, const THistoryArgs& args, THistoryStore* store) {
  const auto invoices = store ? store->Invoices(args.Filter) : std::vector<THistoryInvoice>();
  if (args.Format == "json") {
    ordered_json list = ordered_json::array();
    for (const THistoryInvoice& i : invoices)
      list.push_back({{"account", Cp1250ToUtf8(i.Login)},
                      {"variable_symbol", Cp1250ToUtf8(i.VariableSymbol)},
                      {"period_first", TextOrNull(i.PeriodFirst)},
                      {"period_last", TextOrNull(i.PeriodLast)},
                      {"issued", TextOrNull(IsoDate(i.Issued))},
                      {"due_date", TextOrNull(IsoDate(i.DueDate))},
                      {"currency", Cp1250ToUtf8(i.Currency)},
                      {"amount", Cp1250ToUtf8(i.Amount)},
                      {"amount_due", Cp1250ToUtf8(i.AmountDue)},
                      {"euro", NumberOrNull(i.Euro)},
                      {"euro_due", NumberOrNull(i.EuroDue)},
                      {"unpaid", i.Unpaid()},
                      {"first_seen", TextOrNull(i.FirstSeen)},
                      {"last_seen", TextOrNull(i.LastSeen)}});
    out << ordered_json{{"invoices", std::move(list)}}.dump(2) << "\n";
    return;
  }
  TTable table(out, args.Format == "csv");
  table.Line({"account", "variable_symbol", "period_first", "period_last", "issued", "due_date",
              "currency", "amount", "amount_due", "euro", "euro_due", "unpaid", "first_seen",
              "last_seen"});
  for (const THistoryInvoice& i : invoices)
    table.Line({Cp1250ToUtf8(i.Login), Cp1250ToUtf8(i.VariableSymbol), i.PeriodFirst, i.PeriodLast,
                IsoDate(i.Issued), IsoDate(i.DueDate), Cp1250ToUtf8(i.Currency),
                Cp1250ToUtf8(i.Amount), Cp1250ToUtf8(i.AmountDue), Euro(i.Euro), Euro(i.EuroDue),
                i.Unpaid() ? "1" : "0", i.FirstSeen, i.LastSeen});
}

constexpr const char* kListSynopsis =
    "orvena-cli history usage|fast [--account LOGIN] [--contract NUMBER] [--since DATE]\n"
    "                   [--format tsv|json|csv]\n"
    "orvena-cli history invoices [--account LOGIN] [--since DATE] [--format tsv|json|csv]";

class THistoryCommand final : public TCommand {
 public:
  CLI::App* Define(CLI::App& parent) override {
    CLI::App* app = parent.add_subcommand(
        "history",
        "Vypíše, čo si história výpisov pamätá zo stiahnutí okna aj príkazu download, alebo\n"
        "zabudne históriu jedného konta. Súbor: history.sqlite3 v priečinku s údajmi\n"
        "($XDG_DATA_HOME/Orvena, inak ~/.local/share/Orvena), s --settings-dir v ňom.");
    app->require_subcommand(1);
    SetSynopsis(*app, std::string(kListSynopsis) + "\norvena-cli history forget LOGIN");

    const std::pair<const char*, const char*> lists[] = {
        {"usage", "Riadky výpisu minút, SMS/MMS a dát s množstvom, bod za každé stiahnutie."},
        {"fast", "Riadky výpisu dátového zariadenia, bod za každé stiahnutie."},
        {"invoices", "Zapamätané faktúry podľa konta a dátumu vystavenia."},
    };
    for (const auto& [name, description] : lists) {
      CLI::App* sub = app->add_subcommand(name, description);
      SetSynopsis(*sub, kListSynopsis);
      sub->add_option("--account", args_.Filter.Login,
                      "len toto konto (bez ohľadu na veľkosť písmen)")
          ->type_name("LOGIN");
      if (std::string_view(name) != "invoices")
        sub->add_option("--contract", args_.Filter.Contract,
                        "len táto zmluva (pri fast sériové číslo zariadenia)")
            ->type_name("NUMBER");
      sub->add_option("--since", args_.Filter.Since,
                      "len body (pri invoices faktúry vystavené) od tohto dňa")
          ->type_name("DATE")
          ->transform(CLI::Validator(
              [](std::string& value) {
                const std::string day = SinceDate(value);
                if (day.empty())
                  return "čaká sa dátum 2026-12-01 alebo 01.12.2026, nie \"" + value + "\"";
                value = day;
                return std::string();
              },
              std::string()));
      AddFormatOption(*sub, args_.Format, true);
      sub->callback([this, name = std::string(name)] { args_.What = name; });
    }

    forget_ = app->add_subcommand(
        "forget",
        "Zabudne všetky stiahnutia a faktúry konta a zotrie ich bajty zo súboru. Vypíše, koľko\n"
        "stiahnutí zabudol.");
    SetSynopsis(*forget_, "orvena-cli history forget LOGIN");
    forget_->add_option("LOGIN", forgetLogin_, "prihlasovacie meno (bez ohľadu na veľkosť písmen)")
        ->required();
    app->footer(
        "Návratový kód: 0 vypísané alebo zabudnuté (bez súboru histórie sú zoznamy prázdne),\n"
        "1 súbor histórie sa nedá prečítať (pri forget zapísať), 2 chybný príkazový riadok.\n"
        "Globálne voľby (pred príkazom aj za ním): orvena-cli --help.");
    return app;
  }

  int Run(TContext& context) override;

 private:
  THistoryArgs args_;
  CLI::App* forget_ = nullptr;
  std::string forgetLogin_;
};

int THistoryCommand::Run(TContext& context) {
  // The filters compare with the stored, Windows-1250 texts.
  args_.Filter.Login = Utf8ToCp1250(args_.Filter.Login);
  args_.Filter.Contract = Utf8ToCp1250(args_.Filter.Contract);
  const std::string path = HistoryFileName(context.Config);
  std::unique_ptr<THistoryStore> store;
  if (!path.empty() && std::ifstream(path).good()) {
    THistoryStatus status;
    store = THistoryStore::Open(path, false, status);
    if (!store) {
      context.Err << "orvena-cli: " << path
                  << ": história sa nedá prečítať: " << Cp1250ToUtf8(status.Reason) << "\n";
      return kExitFailed;
    }
  }

  if (forget_->parsed()) {
    int removed = 0;
    if (store) {
      const THistoryStatus status = store->Forget(Utf8ToCp1250(forgetLogin_), removed);
      if (!status.Ok()) {
        context.Err << "orvena-cli: " << path
                    << ": história sa nedá zapísať: " << Cp1250ToUtf8(status.Reason) << "\n";
        return kExitFailed;
      }
    }
    context.Out << "Zabudnuté stiahnutia konta \"" << forgetLogin_ << "\": " << removed << "\n";
    return kExitOk;
  }

  if (args_.What == "invoices")
    WriteInvoices(context.Out, args_, store.get());
  else
    WriteRows(context.Out, args_, store.get());
  context.Out.flush();
  if (store && !store->LastStatus().Ok()) {
    context.Err << "orvena-cli: " << path
                << ": história sa nedá prečítať: " << Cp1250ToUtf8(store->LastStatus().Reason)
                << "\n";
    return kExitFailed;
  }
  return kExitOk;
}

}  // namespace

std::unique_ptr<TCommand> NewHistoryCommand() {
  return std::make_unique<THistoryCommand>();
}

}  // namespace orvena::cli
