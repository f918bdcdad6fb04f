// The update feed: a small XML document naming the newest version and its build number.
// Judging it is a pure function so that the window, orvena-cli and the tests share it.
#pragma once

#include <string>
#include <string_view>

namespace orvena {

inline constexpr int kBuildNumber = 16;  // this program's own build number
inline constexpr std::string_view kUpdateFeedPath = "/update/orvena.xml";

enum class TFeedVerdict {
  Unreadable,  // not a feed we understand: the check ends without a further log entry
  Incomplete,  // name, id, url or version empty or zero: "Napodarilo sa zistiť ..."
  NotNewer,    // id at most kBuildNumber
  Newer,       // id above kBuildNumber
};

struct TFeed {
  TFeedVerdict Verdict = TFeedVerdict::Unreadable;
  // Windows-1250, filled as far as they were read.
  std::string Name;  // attribute "name" of the document element
  int Id = 0;
  std::string Version;
  std::string Url;

  // Name + " " + Version: the new version as the log and the dialog show it.
  std::string NewText() const { return Name + " " + Version; }
};

// Judges the feed as the update worker delivered it: in the encoding its byte-order mark or
// XML declaration names, else in Windows-1250. The texts come out in Windows-1250. The document
// element must hold exactly the three elements "id", "version" and "url" in any order;
// whitespace between them does not count as a node, a comment or anything else does.
TFeed JudgeUpdateFeed(std::string_view response, int buildNumber = kBuildNumber);

}  // namespace orvena
