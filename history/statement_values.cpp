#include "history/statement_values.h"

#include <chrono>

#include "common/invoice_format.h"

namespace orvena {
namespace {

bool Digits(std::string_view text, std::size_t at, std::size_t length) {
  if (at + length > text.size()) return false;
  for (std::size_t i = at; i < at + length; ++i)
    if (text[i] < '0' || text[i] > '9') return false;
  return true;
}

int Number(std::string_view text, std::size_t at, std::size_t length) {
  int value = 0;
  for (std::size_t i = at; i < at + length; ++i) value = value * 10 + (text[i] - '0');
  return value;
}

}  // namespace

std::string StatedAtIso(std::string_view dotted) {
  while (!dotted.empty() && static_cast<unsigned char>(dotted.front()) <= ' ')
    dotted.remove_prefix(1);
  if (!Digits(dotted, 0, 2) || dotted.size() < 10 || dotted[2] != '.' || !Digits(dotted, 3, 2) ||
      dotted[5] != '.' || !Digits(dotted, 6, 4))
    return {};
  using namespace std::chrono;
  const year_month_day date{year{Number(dotted, 6, 4)},
                            month{static_cast<unsigned>(Number(dotted, 3, 2))},
                            day{static_cast<unsigned>(Number(dotted, 0, 2))}};
  if (!date.ok()) return {};
  std::string iso = std::string(dotted.substr(6, 4)) + "-" + std::string(dotted.substr(3, 2)) +
                    "-" + std::string(dotted.substr(0, 2));
  // An hour and minute after one blank, when they are there and make sense.
  if (dotted.size() >= 16 && dotted[10] == ' ' && Digits(dotted, 11, 2) && dotted[13] == ':' &&
      Digits(dotted, 14, 2) && Number(dotted, 11, 2) < 24 && Number(dotted, 14, 2) < 60)
    iso += "T" + std::string(dotted.substr(11, 5));
  return iso;
}

TInvoiceFigures InvoiceFiguresOf(std::string_view amount, std::string_view amountDue,
                                 std::string_view issued, std::string_view currency) {
  TInvoiceFigures figures;
  const bool skk = currency == "SKK";
  if (const auto a = ConvertAmount(amount, skk)) figures.Euro = static_cast<double>(a->Euro);
  if (const auto d = ConvertAmount(amountDue, skk)) figures.EuroDue = static_cast<double>(d->Euro);
  if (const auto period = IsoPeriod(issued)) {
    figures.PeriodFirst = period->first;
    figures.PeriodLast = period->second;
  }
  return figures;
}

}  // namespace orvena
