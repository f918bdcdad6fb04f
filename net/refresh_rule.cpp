#include "net/refresh_rule.h"

#include "common/regex.h"
#include "net/url_parts.h"

namespace orvena {

std::optional<std::string> FindRefreshTarget(std::string_view page) {
  static const TRegex kRefresh(
      R"(<meta[^>]*http-equiv="refresh"[^>]*content="\d+;url=([^>"]+)[^>]*/?>)", true);
  const auto match = kRefresh.Search(page);
  if (!match) return std::nullopt;
  return std::string(match->Group(1));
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
