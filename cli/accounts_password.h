// The password of `orvena-cli accounts ... --password`: never an argument.
#pragma once

#include <iosfwd>
#include <string>

namespace orvena::cli {

// $ORVENA_PASSWORD when set and not empty; else `prompt` on `err` and one line from `in`,
// read without echo when standard input is a terminal. End of input is an empty answer.
// UTF-8, as typed.
std::string ReadAccountPassword(std::istream& in, std::ostream& err, const std::string& prompt);

}  // namespace orvena::cli
