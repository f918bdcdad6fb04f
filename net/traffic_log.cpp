#include "net/traffic_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <system_error>

#include "common/regex.h"

namespace orvena {

namespace {

constexpr std::string_view kMask = "****";

bool IsSafeFileChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '-' || c == '_';
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char a = s[i], b = prefix[i];
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
    if (a != b) return false;
  }
  return true;
}

std::string Timestamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  const auto n = std::strftime(text, sizeof text, "%d.%m.%Y %H:%M:%S", &local);
  return std::string(text, n);
}

}  // namespace

std::string TrafficLogName(std::string_view url) {
  static const TRegex kHost("//([^/]+)/");
  const auto match = kHost.Search(url);
  if (!match) return "data";
  // A user name and password before the host never name a file.
  std::string_view host = match->Group(1);
  if (const auto at = host.rfind('@'); at != std::string_view::npos) host.remove_prefix(at + 1);
  if (host.empty()) return "data";
  std::string name;
  for (char c : host) name += IsSafeFileChar(c) ? c : '_';
  // ".." must not survive, so the file always lies in the logs folder.
  for (auto at = name.find(".."); at != std::string::npos; at = name.find(".."))
    name.replace(at, 2, 1, '_');
  return name;
}

std::string MaskFormBody(std::string_view body) {
  std::string out;
  out.reserve(body.size());
  while (true) {
    const auto amp = body.find('&');
    const std::string_view field = body.substr(0, amp);
    const auto eq = field.find('=');
    const std::string_view name = field.substr(0, eq);
    if (eq != std::string_view::npos &&
        (name == "password" || name == "smsCode" || name == "id" || name == "pid")) {
      out.append(name);
      out += '=';
      out.append(kMask);
    } else {
      out.append(field);
    }
    if (amp == std::string_view::npos) break;
    out += '&';
    body.remove_prefix(amp + 1);
  }
  return out;
}

std::string MaskUserinfo(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (true) {
    const auto scheme = text.find("://");
    if (scheme == std::string_view::npos) break;
    const auto authority = scheme + 3;
    const auto end = text.find_first_of("/?# \t\r\n", authority);
    const auto at =
        text.substr(authority, end == std::string_view::npos ? end : end - authority).rfind('@');
    out.append(text.substr(0, authority));
    text.remove_prefix(authority);
    if (at != std::string_view::npos) {
      out.append(kMask);
      text.remove_prefix(at);  // from the "@" on
    }
  }
  out.append(text);
  return out;
}

std::string MaskHeaders(std::string_view headers) {
  std::string out;
  out.reserve(headers.size());
  while (!headers.empty()) {
    const auto nl = headers.find('\n');
    const std::string_view line =
        nl == std::string_view::npos ? headers : headers.substr(0, nl + 1);
    headers.remove_prefix(line.size());
    std::string_view name;
    for (const std::string_view secret :
         {"cookie:", "set-cookie:", "authorization:", "proxy-authorization:"})
      if (StartsWithNoCase(line, secret)) name = line.substr(0, secret.size());
    if (name.empty()) {
      out.append(MaskUserinfo(line));
      continue;
    }
    out.append(name);
    out += ' ';
    out.append(kMask);
    std::string_view ending = line.substr(name.size());
    while (!ending.empty() && ending.front() != '\r' && ending.front() != '\n')
      ending.remove_prefix(1);
    out.append(ending);
  }
  return out;
}

TTrafficLog::TTrafficLog(const std::string& appFolder, std::string_view url) {
  std::error_code ec;
  std::filesystem::create_directories(appFolder, ec);
  const auto folder = std::filesystem::path(appFolder) / "logs";
  // Readable by its owner only, like the settings folder: the log holds whole pages.
  ::mkdir(folder.c_str(), 0700);
  path_ = (folder / (TrafficLogName(url) + ".log")).string();
  const int fd =
      ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return;
  file_.reset(::fdopen(fd, "ab"));
  if (!file_) ::close(fd);
}

void TTrafficLog::Write(std::string_view head, std::string_view bytes, bool stamped) {
  if (!file_) return;
  std::string record(head);
  if (stamped) {
    record += Timestamp();
    record += ": ";
  }
  record.append(bytes);
  record += "\r\n";
  // A failing write is ignored: the log never fails the request.
  std::fwrite(record.data(), 1, record.size(), file_.get());
  std::fflush(file_.get());
}

void TTrafficLog::Stat(std::string_view text) {
  Write("Stat ", text, false);
}
void TTrafficLog::Sent(std::string_view bytes) {
  Write("Sent ", bytes, true);
}
void TTrafficLog::Recv(std::string_view bytes) {
  Write("Recv ", bytes, true);
}

}  // namespace orvena
