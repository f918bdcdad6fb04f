#include "cli/accounts_password.h"

#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <istream>
#include <optional>
#include <ostream>
#include <string>

namespace orvena::cli {
namespace {

// Turns the terminal's echo off for its lifetime.
class TNoEcho {
 public:
  TNoEcho() {
    if (::isatty(STDIN_FILENO) == 0 || ::tcgetattr(STDIN_FILENO, &saved_) != 0) return;
    termios quiet = saved_;
    quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
    active_ = ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
  }
  ~TNoEcho() {
    if (active_) ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_);
  }
  TNoEcho(const TNoEcho&) = delete;
  TNoEcho& operator=(const TNoEcho&) = delete;
  bool Active() const { return active_; }

 private:
  termios saved_{};
  bool active_ = false;
};

}  // namespace

std::optional<std::string> ReadAccountSecret(std::istream& in, std::ostream& err,
                                             const char* envName, const std::string& prompt) {
  if (const char* value = std::getenv(envName); value != nullptr && *value != '\0')
    return std::string(value);
  err << prompt << std::flush;
  std::string line;
  bool got = false;
  {
    TNoEcho noEcho;
    got = static_cast<bool>(std::getline(in, line));
    err << "\n";  // the typed line's end was not echoed, or came from a pipe
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (!got || line.empty()) return std::nullopt;
  return line;
}

}  // namespace orvena::cli
