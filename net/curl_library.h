// libcurl, opened on the first request instead of at program start: it and the two dozen
// libraries it pulls in (TLS, Kerberos, LDAP, SSH, ...) cost every start of the window a few
// milliseconds that only a download needs. <curl/curl.h> serves for types and constants;
// every call goes through the table below.
#pragma once

#include <curl/curl.h>

#include <optional>
#include <string>

namespace orvena {

struct TCurlLibrary {
  decltype(&curl_global_init) GlobalInit;
  decltype(&curl_easy_init) EasyInit;
  decltype(&curl_easy_setopt) EasySetopt;  // variadic: called with the same arguments
  decltype(&curl_easy_perform) EasyPerform;
  decltype(&curl_easy_getinfo) EasyGetinfo;  // variadic, as EasySetopt
  decltype(&curl_easy_cleanup) EasyCleanup;
  decltype(&curl_easy_strerror) EasyStrerror;
  decltype(&curl_slist_append) SlistAppend;
  decltype(&curl_slist_free_all) SlistFreeAll;
};

struct TCurlLoad {
  std::optional<TCurlLibrary> Library;
  std::string Error;  // when there is no library: the loader's reason
};

// Opens the library file `name` (a SONAME or a path), resolves the table and initialises the
// library. The library stays loaded for the rest of the process once this succeeds.
TCurlLoad LoadCurlLibrary(const char* name);

// The process's libcurl, loaded on the first call (from any thread) under the SONAME found at
// build time; nullptr when it cannot be loaded, with the reason in *error.
const TCurlLibrary* CurlLibrary(std::string* error = nullptr);

}  // namespace orvena
