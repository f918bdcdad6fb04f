#include "portal/series.h"

#include <chrono>
#include <cmath>
#include <cstdio>

namespace orvena {
namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

bool IsGroupBlank(char c) {
  return c == ' ' || c == '\xA0';
}

}  // namespace

std::string LoweredNumber(std::string_view text, double by) {
  std::size_t begin = 0;
  while (begin < text.size() && !IsDigit(text[begin])) ++begin;
  if (begin == text.size()) return std::string(text);
  std::size_t end = begin;
  std::string digits;
  char group = 0, decimal = 0;
  int decimals = 0;
  while (end < text.size() && IsDigit(text[end])) digits += text[end++];
  while (end + 3 < text.size() && IsGroupBlank(text[end]) && IsDigit(text[end + 1]) &&
         IsDigit(text[end + 2]) && IsDigit(text[end + 3])) {
    group = text[end];
    digits.append(text.substr(end + 1, 3));
    end += 4;
  }
  if (end + 1 < text.size() && (text[end] == ',' || text[end] == '.') && IsDigit(text[end + 1])) {
    decimal = text[end++];
    digits += '.';
    while (end < text.size() && IsDigit(text[end])) {
      digits += text[end++];
      ++decimals;
    }
  }
  const double value = std::max(0.0, std::strtod(digits.c_str(), nullptr) - by);
  char number[64];
  std::snprintf(number, sizeof number, "%.*f", decimals, value);
  std::string written(number);
  const auto point = written.find('.');
  std::string whole = written.substr(0, point);
  if (group)
    for (int at = static_cast<int>(whole.size()) - 3; at > 0; at -= 3)
      whole.insert(static_cast<std::size_t>(at), 1, group);
  if (point != std::string::npos) whole += decimal + written.substr(point + 1);
  return std::string(text.substr(0, begin)) + whole + std::string(text.substr(end));
}

std::string LaterDate(std::string_view text, int days) {
  using namespace std::chrono;
  int d = 0, m = 0, y = 0;
  if (text.size() < 10 ||
      std::sscanf(std::string(text.substr(0, 10)).c_str(), "%2d.%2d.%4d", &d, &m, &y) != 3)
    return std::string(text);
  const year_month_day date{year{y}, month{static_cast<unsigned>(m)},
                            day{static_cast<unsigned>(d)}};
  if (!date.ok()) return std::string(text);
  const year_month_day later{sys_days{date} + std::chrono::days{days}};
  char dotted[16];
  std::snprintf(dotted, sizeof dotted, "%02u.%02u.%04d", static_cast<unsigned>(later.day()),
                static_cast<unsigned>(later.month()), static_cast<int>(later.year()));
  return dotted + std::string(text.substr(10));
}

TAccount SeriesDay(const TAccount& account, int day) {
  if (!account.SeriesStepDays || day == 0) return account;
  TAccount moved = account;
  const int days = day * *account.SeriesStepDays;
  for (TContract& contract : moved.Contracts) {
    contract.Date = LaterDate(contract.Date, days);
    for (auto& row : contract.Rows)
      for (TUsageCell& cell : row)
        if (cell.FallsBy) cell.Text = LoweredNumber(cell.Text, day * *cell.FallsBy);
  }
  if (moved.DataDevice) {
    moved.DataDevice->Date = LaterDate(moved.DataDevice->Date, days);
    if (moved.DataDevice->FreeMBFallsBy)
      moved.DataDevice->FreeMB =
          LoweredNumber(moved.DataDevice->FreeMB, day * *moved.DataDevice->FreeMBFallsBy);
  }
  return moved;
}

}  // namespace orvena
