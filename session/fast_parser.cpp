#include "session/fast_parser.h"

#include <array>

#include "common/page_scan.h"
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
  if (scan::Find(page, kRejectedMarker) != scan::npos) return TRychlyPageKind::Rejected;
  if (scan::Find(page, kDateCaption) != scan::npos) return TRychlyPageKind::Statement;
  return TRychlyPageKind::Missing;
}

TRychlyPage ParseRychlyPage(std::string_view page, const TSearchLimits& limits) {
  // Three searches of the whole page, each linear: every caption holds a ">", so the tag
  // scans after two captions never overlap.
  const TSearchResult date = DatePattern().Search(page, 1, limits);
  const std::array<TSearchResult, 2> figures = {FigurePatterns()[0].Search(page, 1, limits),
                                                FigurePatterns()[1].Search(page, 1, limits)};
  TRychlyPage result;
  for (const TSearchResult* search : {&date, &figures[0], &figures[1]})
    if (search->Failed()) {
      result.Error = search->Error();
      return result;
    }
  TUsageTable& rows = result.Rows;
  rows.push_back({std::string(kDateCaption), std::nullopt});
  if (date) rows.back().Value = std::string(date->Group(1));
  rows.push_back({std::string(kHeadingCaption), std::string(kHeadingValue)});
  for (std::size_t i = 0; i < kFigureCaptions.size(); ++i) {
    rows.push_back({std::string(kFigureCaptions[i]), std::nullopt});
    if (figures[i]) rows.back().Value = std::string(figures[i]->Group(1));
  }
  return result;
}

}  // namespace orvena
