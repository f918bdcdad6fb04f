// The traffic log of "-o": the raw HTTP bytes of every attempt, appended to
// logs/<host>.log in the program's folder, with secrets written as four asterisks.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace orvena {

// The file name part for an address: group 1 of "//([^/]+)/" without any "user:password@",
// or "data" when the address has no "/" after the host; every character that is not safe in
// a file name becomes "_".
std::string TrafficLogName(std::string_view url);

// A form body with the values of password, smsCode, id and pid replaced by "****".
std::string MaskFormBody(std::string_view body);

// Every "user:password" before the host of an address in the text replaced by "****".
std::string MaskUserinfo(std::string_view text);

// Header lines with the values of Cookie, Set-Cookie, Authorization and Proxy-Authorization
// replaced by "****", and the user information of addresses in other lines masked.
std::string MaskHeaders(std::string_view headers);

class TTrafficLog {
 public:
  // Opens "<appFolder>/logs/<name>.log" for appending, creating the folder and the file
  // (both for their owner only) when missing. A log that cannot be opened stays closed and
  // ignores every record.
  TTrafficLog(const std::string& appFolder, std::string_view url);

  bool IsOpen() const { return file_ != nullptr; }
  const std::string& Path() const { return path_; }

  void Stat(std::string_view text);
  void Sent(std::string_view bytes);
  void Recv(std::string_view bytes);

 private:
  void Write(std::string_view head, std::string_view bytes, bool stamped);

  struct TCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  std::unique_ptr<std::FILE, TCloser> file_;
  std::string path_;
};

}  // namespace orvena
