// The refresh rule of the request worker: a page that carries a meta refresh tag is replaced
// by the page it points to, fetched at once with GET.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvena {

// Group 1 of the first refresh tag of the page (letter case ignored); nothing when none.
std::optional<std::string> FindRefreshTarget(std::string_view page);

// The address a refresh target leads to from `currentUrl`. A target that starts with "h" is
// absolute; any other replaces the document part of the current address by the target
// without its first character, keeping directory and query.
std::string ResolveRefreshTarget(std::string_view target, std::string_view currentUrl);

}  // namespace orvena
