// The secrets of `orvena-cli accounts ... --password` (and --id, --webpid without a value):
// never an argument that `ps` would show.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>

namespace orvena::cli {

// The value of the environment variable `envName` when set and not empty; else `prompt` on
// `err` and one line from `in`, read without echo when standard input is a terminal. An
// empty answer or the end of input gives nothing: the caller keeps what is stored. UTF-8,
// as typed.
std::optional<std::string> ReadAccountSecret(std::istream& in, std::ostream& err,
                                             const char* envName, const std::string& prompt);

}  // namespace orvena::cli
