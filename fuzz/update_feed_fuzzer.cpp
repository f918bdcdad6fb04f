// The update feed's verdict: the feed comes over plain HTTP, so anyone on the path writes it.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "session/update_feed.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view xml(reinterpret_cast<const char*>(data), size);
  const orvena::TFeed feed = orvena::JudgeUpdateFeed(xml);
  // A newer version is offered only with all its fields.
  if (feed.Verdict == orvena::TFeedVerdict::Newer &&
      (feed.Id <= orvena::kBuildNumber || feed.Name.empty() || feed.Version.empty() ||
       feed.Url.empty()))
    __builtin_trap();
  if (feed.Verdict == orvena::TFeedVerdict::NotNewer && feed.Id > orvena::kBuildNumber)
    __builtin_trap();
  return 0;
}
