#include "cli/rows_output.h"

#include <cmath>

#include "common/invoice_format.h"
#include "common/quantity.h"
#include "common/text.h"

namespace orvena::cli {
namespace {

// The fixed rows of the usage tables: a phone number and a date, never a quantity.
constexpr std::string_view kPhoneCaption = "Stav spotreby pre telefónne číslo"_w;
constexpr std::string_view kDateCaption = "Stav spotreby ku"_w;

bool IsDigits(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// Cents as the list shows them; never "-0.0".
double Cents(long double value) {
  const double cents = std::round(static_cast<double>(value) * 100.0) / 100.0;
  return cents == 0 ? 0.0 : cents;
}

TJson AmountToJson(std::string_view text, bool isSkk) {
  const auto amount = ConvertAmount(text, isSkk);
  if (!amount) return nullptr;
  return {{"eur", Cents(amount->Euro)}, {"skk", Cents(amount->Koruna)}};
}

TJson IsoOrNull(const std::string& iso) {
  return iso.empty() ? TJson(nullptr) : TJson(iso);
}

TJson QuantityToJson(const TViewRow& row) {
  if (row.Caption == kPhoneCaption || row.Caption == kDateCaption) return nullptr;
  if (!row.Caption.empty() && row.Caption.back() == ' ') return nullptr;  // a heading row
  if (row.SubItems.size() != 1) return nullptr;
  const auto quantity = ReadQuantity(row.SubItems.front());
  if (!quantity) return nullptr;
  return {{"value", quantity->Value ? TJson(*quantity->Value) : TJson(nullptr)},
          {"unit", quantity->Unit.empty() ? TJson(nullptr) : TJson(Cp1250ToUtf8(quantity->Unit))},
          {"unlimited", quantity->Unlimited}};
}

TJson DisplayRow(const TViewRow& row) {
  TJson values = TJson::array();
  for (const auto& subItem : row.SubItems) values.push_back(Cp1250ToUtf8(subItem));
  return {{"caption", Cp1250ToUtf8(row.Caption)}, {"values", std::move(values)}};
}

std::string TrimTrailingBlanks(std::string text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\xA0')) text.pop_back();
  return text;
}

}  // namespace

std::string IsoDateTime(std::string_view text) {
  // dd.mm.yyyy, then optionally " hh:mm" or " hh:mm:ss".
  if (text.size() < 10 || text[2] != '.' || text[5] != '.') return {};
  const std::string_view day = text.substr(0, 2), month = text.substr(3, 2),
                         year = text.substr(6, 4);
  if (!IsDigits(day) || !IsDigits(month) || !IsDigits(year)) return {};
  std::string iso = IsoDate(std::string(year) + std::string(month) + std::string(day));
  if (iso.empty()) return {};
  std::string_view time = text.substr(10);
  if (time.empty()) return iso;
  if (time.front() != ' ') return {};
  time.remove_prefix(1);
  if (time.size() != 5 && time.size() != 8) return {};
  const std::string_view hours = time.substr(0, 2), minutes = time.substr(3, 2);
  if (time[2] != ':' || !IsDigits(hours) || !IsDigits(minutes) || hours > "23" || minutes > "59")
    return {};
  if (time.size() == 8 &&
      (time[5] != ':' || !IsDigits(time.substr(6, 2)) || time.substr(6, 2) > "59"))
    return {};
  return iso + "T" + std::string(time);
}

TJson UsageRowToJson(const TViewRow& row) {
  TJson out = DisplayRow(row);
  out["quantity"] = QuantityToJson(row);
  if (row.Caption == kDateCaption)
    out["date"] =
        row.SubItems.size() == 1 ? IsoOrNull(IsoDateTime(row.SubItems.front())) : TJson(nullptr);
  return out;
}

TJson UsageRowsToJson(const std::vector<TViewRow>& rows) {
  TJson out = TJson::array();
  for (const auto& row : rows) out.push_back(UsageRowToJson(row));
  return out;
}

TJson UsageRowsToJson(const TUsageTable& table) {
  return UsageRowsToJson(ToViewRows(table));
}

TJson InvoiceRowsToJson(const std::vector<TViewRow>& rows,
                        const std::vector<TInvoiceEntry>* entries) {
  if (entries != nullptr && entries->size() != rows.size()) entries = nullptr;
  TJson out = TJson::array();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    TJson row = DisplayRow(rows[i]);
    if (entries == nullptr) {
      for (const char* key :
           {"period", "amount", "amount_due", "issued", "due", "variable_symbol", "currency"})
        row[key] = nullptr;
    } else {
      const TInvoiceEntry& entry = (*entries)[i];
      const auto period = IsoPeriod(entry.Issued());
      row["period"] =
          period ? TJson{{"from", period->first}, {"to", period->second}} : TJson(nullptr);
      row["amount"] = AmountToJson(entry.Amount(), entry.IsSkk());
      row["amount_due"] = AmountToJson(entry.AmountDue(), entry.IsSkk());
      row["issued"] = IsoOrNull(IsoDate(entry.Issued()));
      row["due"] = IsoOrNull(IsoDate(entry.DueDate()));
      row["variable_symbol"] = Cp1250ToUtf8(entry.VariableSymbol());
      row["currency"] = entry.IsSkk() ? "SKK" : "EUR";
    }
    out.push_back(std::move(row));
  }
  return out;
}

TJson TextToJson(const std::optional<std::string>& text) {
  if (!text) return nullptr;
  return Cp1250ToUtf8(*text);
}

void WriteTsvRows(std::ostream& out, TStatementView view, const std::vector<TViewRow>& rows) {
  std::string text;
  if (view == TStatementView::Faktury) text.append(InvoiceCaptionLine()).append("\n");
  for (const auto& row : rows) {
    text += TrimTrailingBlanks(row.Caption);
    for (const auto& subItem : row.SubItems) text.append("\t").append(subItem);
    text += '\n';
  }
  out << Cp1250ToUtf8(text);
}

void WriteTsvBlock(std::ostream& out, std::string_view heading, TStatementView view,
                   const std::vector<TViewRow>& rows) {
  out << "# " << Cp1250ToUtf8(heading) << '\n';
  WriteTsvRows(out, view, rows);
  out << '\n';
}

}  // namespace orvena::cli
