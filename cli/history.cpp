// orvena-cli history: what the statement history keeps, as tables or JSON, and the removal of
// one account's history.
#include <nlohmann/json.hpp>

#include <charconv>
#include <chrono>
#include <fstream>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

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

constexpr const char* kUsageLine =
    "usage: history usage|fast|invoices [--account LOGIN] [--contract NUMBER] [--since DATE] "
    "[--format tsv|json|csv] | history forget LOGIN";

struct THistoryArgs {
  std::string What;  // usage, fast, invoices or forget
  THistoryFilter Filter;
  std::string Format = "tsv";
  std::string Error;
};

// "2026-12-01" or "01.12.2026" -> "2026-12-01"; empty when it is no date.
std::string SinceDate(const std::string& text) {
  if (IsoDay(text)) return text.substr(0, 10) == text ? text : std::string();
  const std::string iso = StatedAtIso(text);
  return iso.size() == 10 && text.size() == 10 ? iso : std::string();
}

THistoryArgs ParseArgs(const std::vector<std::string>& args) {
  THistoryArgs a;
  if (args.empty()) {
    a.Error = "missing what to show";
    return a;
  }
  a.What = args[0];
  if (a.What == "forget") {
    if (args.size() != 2 || args[1].empty())
      a.Error = "forget takes one login";
    else
      a.Filter.Login = Utf8ToCp1250(args[1]);
    return a;
  }
  if (a.What != "usage" && a.What != "fast" && a.What != "invoices") {
    a.Error = "unknown \"" + a.What + "\"";
    return a;
  }
  for (std::size_t i = 1; i < args.size() && a.Error.empty(); ++i) {
    std::string name = args[i], value;
    if (const auto eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = name.substr(eq + 1);
      name.resize(eq);
    } else if (i + 1 < args.size()) {
      value = args[++i];
    } else {
      a.Error = name.rfind("--", 0) == 0 ? name + " needs a value"
                                         : "unexpected argument \"" + name + "\"";
      break;
    }
    if (name == "--account") {
      a.Filter.Login = Utf8ToCp1250(value);
    } else if (name == "--contract") {
      if (a.What == "invoices") a.Error = "--contract does not go with invoices";
      a.Filter.Contract = Utf8ToCp1250(value);
    } else if (name == "--since") {
      a.Filter.Since = SinceDate(value);
      if (a.Filter.Since.empty())
        a.Error = "--since takes a date, 2026-12-01 or 01.12.2026, not \"" + value + "\"";
    } else if (name == "--format") {
      a.Format = value;
      if (value != "tsv" && value != "json" && value != "csv")
        a.Error = "--format takes tsv, json or csv, not \"" + value + "\"";
    } else {
      a.Error = "unexpected argument \"" + name + "\"";
    }
  }
  return a;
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

}  // namespace

int RunHistory(TContext& context) {
  const THistoryArgs args = ParseArgs(context.Args);
  if (!args.Error.empty()) {
    context.Err << "orvena-cli history: " << args.Error << " (" << kUsageLine << ")\n";
    return kExitNotStarted;
  }
  const std::string path = HistoryFileName(context.Config);
  std::unique_ptr<THistoryStore> store;
  if (!path.empty() && std::ifstream(path).good()) {
    THistoryStatus status;
    store = THistoryStore::Open(path, false, status);
    if (!store) {
      context.Err << "orvena-cli history: " << path
                  << ": cannot be read: " << Cp1250ToUtf8(status.Reason) << "\n";
      return kExitFailed;
    }
  }

  if (args.What == "forget") {
    int removed = 0;
    if (store) {
      const THistoryStatus status = store->Forget(args.Filter.Login, removed);
      if (!status.Ok()) {
        context.Err << "orvena-cli history: " << path
                    << ": cannot be written: " << Cp1250ToUtf8(status.Reason) << "\n";
        return kExitFailed;
      }
    }
    context.Out << "removed " << removed << " download(s) and the invoices of \""
                << Cp1250ToUtf8(args.Filter.Login) << "\"\n";
    return kExitOk;
  }

  if (args.What == "invoices")
    WriteInvoices(context.Out, args, store.get());
  else
    WriteRows(context.Out, args, store.get());
  context.Out.flush();
  if (store && !store->LastStatus().Ok()) {
    context.Err << "orvena-cli history: " << path
                << ": cannot be read: " << Cp1250ToUtf8(store->LastStatus().Reason) << "\n";
    return kExitFailed;
  }
  return kExitOk;
}

}  // namespace orvena::cli
