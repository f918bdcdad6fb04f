#include "net/refresh_rule.h"

#include "common/page_scan.h"
#include "common/regex.h"
#include "net/url_parts.h"

namespace orvena {
namespace {

// The refresh rule's pattern, matched without regard to letter case:
//   <meta[^>]*http-equiv="refresh"[^>]*content="\d+;url=([^>"]+)[^>]*/?>
// As written it backtracks over every pair of an http-equiv and a content in one tag, and
// rescans the tag from every "<meta" in it: seconds on one crafted page. It is searched here in
// three parts that take each tag once, and find what it finds:
// - no part of it passes a ">", so a match lies between a "<meta" and the first ">" after it;
// - the greedy [^>]* take the last content that follows some http-equiv of the tag, which is
//   the last one after its first http-equiv: the rest of the pattern is matched from there;
// - once the target has one character the rest matches up to the ">", so its runs are
//   possessive.
const TRegex& MetaPattern() {
  static const TRegex re("<meta", true);
  return re;
}

const TRegex& HttpEquivPattern() {
  static const TRegex re(R"(http-equiv="refresh")", true);
  return re;
}

const TRegex& TargetPattern() {
  static const TRegex re(R"re(http-equiv="refresh"[^>]*content="\d+;url=([^>"]++)[^>]*+/?>)re",
                         true);
  return re;
}

}  // namespace

std::optional<std::string> FindRefreshTarget(std::string_view page) {
  std::size_t position = 1;
  while (const auto meta = MetaPattern().Search(page, position)) {
    const std::size_t close = scan::FindChar(page, '>', meta->LastPosition());
    // Without a ">" no tag closes, here or later.
    if (close == scan::npos) return std::nullopt;
    const std::string_view tag = page.substr(0, close + 1);
    if (const auto equiv = HttpEquivPattern().Search(tag, meta->LastPosition() + 1))
      if (const auto m = TargetPattern().MatchAt(tag, equiv->Position()))
        return std::string(m->Group(1));
    // A later "<meta" inside the same tag sees a part of the same text and no earlier
    // http-equiv, so it cannot match where the first did not.
    position = close + 2;
  }
  return std::nullopt;
}

std::string ResolveRefreshTarget(std::string_view target, std::string_view currentUrl) {
  if (!target.empty() && target.front() == 'h') return std::string(target);
  const auto current = ParseUrl(currentUrl);
  if (!current) return std::string(target);
  std::string url = current->Scheme + "://" + current->Host;
  const int port = EffectivePort(*current);
  const int defaultPort = current->Scheme == "https" ? 443 : current->Scheme == "http" ? 80 : 0;
  if (!current->Port.empty() && port != defaultPort) url += ":" + current->Port;
  url += current->Path.substr(0, current->Path.rfind('/') + 1);
  if (!target.empty()) url += target.substr(1);
  if (current->HasQuery && !current->Query.empty()) url += "?" + current->Query;
  return url;
}

}  // namespace orvena
