// The dialogs of a session on a terminal: caption and prompt on standard error, one line
// read back.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>

namespace orvena::cli {

// Shows caption and prompt (Windows-1250) on `err` and reads one line from `in`, without
// echo when `secret` and `in` is a terminal's standard input. The answer comes back in
// Windows-1250, without its line end; end of input gives the empty answer (Cancel).
std::string ReadPromptAnswer(std::istream& in, std::ostream& err, std::string_view caption,
                             std::string_view prompt, bool secret);

}  // namespace orvena::cli
