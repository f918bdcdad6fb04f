#include "cli/download_prompt.h"

#include <termios.h>
#include <unistd.h>

#include <iostream>

#include "common/text.h"

namespace orvena::cli {

namespace {

// Turns the terminal's echo off for its lifetime.
class TEchoOff {
 public:
  TEchoOff() {
    if (tcgetattr(STDIN_FILENO, &saved_) != 0) return;
    termios quiet = saved_;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    active_ = tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
  }
  ~TEchoOff() {
    if (active_) tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_);
  }
  TEchoOff(const TEchoOff&) = delete;
  TEchoOff& operator=(const TEchoOff&) = delete;
  bool Active() const { return active_; }

 private:
  termios saved_{};
  bool active_ = false;
};

}  // namespace

std::string ReadPromptAnswer(std::istream& in, std::ostream& err, std::string_view caption,
                             std::string_view prompt, bool secret) {
  err << Cp1250ToUtf8(caption) << "\n" << Cp1250ToUtf8(prompt) << " " << std::flush;
  const bool terminal = &in == &std::cin && isatty(STDIN_FILENO) == 1;
  std::string line;
  bool got = false;
  if (secret && terminal) {
    TEchoOff echoOff;
    got = static_cast<bool>(std::getline(in, line));
    if (echoOff.Active()) err << "\n";
  } else {
    got = static_cast<bool>(std::getline(in, line));
  }
  if (!terminal) err << "\n";  // the answer was not typed: end the prompt's line
  if (!got) return {};
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return Utf8ToCp1250(line);
}

}  // namespace orvena::cli
