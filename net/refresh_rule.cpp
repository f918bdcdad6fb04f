#include "net/refresh_rule.h"

#include "common/page_scan.h"
#include "net/url_parts.h"

namespace orvena {
namespace {

// The refresh pattern, matched without regard to letter case:
//   <meta[^>]*http-equiv="refresh"[^>]*content="\d+;url=([^>"]+)[^>]*/?>
// is matched by hand. As a pattern it backtracks over every pair of an http-equiv and a
// content inside one tag, and rescans the tag from every "<meta" in it: seconds on one
// crafted page. What it finds is decided by the tag alone:
// - no part of it can pass a ">", so a match lies between a "<meta" and the first ">" after;
// - once group 1 has one character, the rest always matches up to that ">";
// - the greedy [^>]* make the last content that can follow an http-equiv the one whose
//   target is taken; one can when the first http-equiv of the tag ends before it.
constexpr std::string_view kMeta = "<meta";
constexpr std::string_view kHttpEquiv = R"(http-equiv="refresh")";
constexpr std::string_view kContent = R"(content=")";
constexpr std::string_view kUrl = ";url=";

bool IsTargetChar(char c) {
  return c != '>' && c != '"';
}

// The target of a content attribute at `at` (content="\d+;url=([^>"]+)), when it has one.
std::optional<std::string_view> TargetOf(std::string_view tag, std::size_t at) {
  const std::size_t digits = at + kContent.size();
  const std::size_t afterDigits = scan::SpanWhile(tag, digits, scan::IsDigit);
  if (afterDigits == digits || !scan::StartsWithCaseless(tag, afterDigits, kUrl)) return {};
  const std::size_t begin = afterDigits + kUrl.size();
  const std::size_t end = scan::SpanWhile(tag, begin, IsTargetChar);
  if (end == begin) return {};
  return tag.substr(begin, end - begin);
}

// The target that the pattern takes from the text of one tag after "<meta", if any.
std::optional<std::string_view> TargetInTag(std::string_view tag) {
  const std::size_t equiv = scan::FindCaseless(tag, kHttpEquiv, 0, tag.size());
  if (equiv == scan::npos) return {};
  std::optional<std::string_view> target;
  for (std::size_t at = scan::FindCaseless(tag, kContent, equiv + kHttpEquiv.size(), tag.size());
       at != scan::npos; at = scan::FindCaseless(tag, kContent, at + 1, tag.size()))
    if (auto found = TargetOf(tag, at)) target = found;
  return target;
}

}  // namespace

std::optional<std::string> FindRefreshTarget(std::string_view page) {
  for (std::size_t at = scan::FindChar(page, '<'); at != scan::npos;) {
    if (!scan::StartsWithCaseless(page, at, kMeta)) {
      at = scan::FindChar(page, '<', at + 1);
      continue;
    }
    const std::size_t open = at + kMeta.size();
    const std::size_t close = scan::FindChar(page, '>', open);
    // Without a ">" no tag closes, here or later.
    if (close == scan::npos) return std::nullopt;
    if (const auto target = TargetInTag(page.substr(open, close - open)))
      return std::string(*target);
    // A later "<meta" inside the same tag sees a part of the same text and no earlier
    // http-equiv, so it cannot match where the first did not.
    at = scan::FindChar(page, '<', close + 1);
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
