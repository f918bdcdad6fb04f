#include "session/fast_parser.h"

#include <array>

#include "common/regex.h"
#include "common/text.h"
#include "session/usage_parser.h"

namespace orvena {
namespace {

constexpr std::string_view kRejectedMarker = "Zadané číslo nie je korektné"_w;
constexpr std::string_view kDateCaption = "Stav spotreby ku"_w;
constexpr std::string_view kHeadingCaption = "Popis "_w;
constexpr std::string_view kHeadingValue = "Spotreba [MB]"_w;
constexpr std::array<std::string_view, 2> kFigureCaptions = {"Voľné MB"_w, "MB nad voľné"_w};

const TRegex& DatePattern() {
  static const TRegex re(EscapeParens(kDateCaption) + "</td><[^>]+>([^<]+)");
  return re;
}

const std::array<TRegex, 2>& FigurePatterns() {
  static const std::array<TRegex, 2> patterns = {
      TRegex(EscapeParens(kFigureCaptions[0]) + "</div></td><td><[^>]+>([0-9\\.]+)"),
      TRegex(EscapeParens(kFigureCaptions[1]) + "</div></td><td><[^>]+>([0-9\\.]+)"),
  };
  return patterns;
}

}  // namespace

TRychlyPageKind ClassifyRychlyPage(std::string_view page) {
  if (page.find(kRejectedMarker) != std::string_view::npos) return TRychlyPageKind::Rejected;
  if (page.find(kDateCaption) != std::string_view::npos) return TRychlyPageKind::Statement;
  return TRychlyPageKind::Missing;
}

TUsageTable ParseRychlyPage(std::string_view page) {
  TUsageTable rows;
  TUsageRow date{std::string(kDateCaption), std::nullopt};
  if (const auto m = DatePattern().Search(page)) date.Value = std::string(m->Group(1));
  rows.push_back(std::move(date));
  rows.push_back({std::string(kHeadingCaption), std::string(kHeadingValue)});
  for (std::size_t i = 0; i < kFigureCaptions.size(); ++i) {
    TUsageRow row{std::string(kFigureCaptions[i]), std::nullopt};
    if (const auto m = FigurePatterns()[i].Search(page)) row.Value = std::string(m->Group(1));
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace orvena
