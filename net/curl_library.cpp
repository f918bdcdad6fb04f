#include "net/curl_library.h"

#include <dlfcn.h>

namespace orvena {

namespace {

std::string LastLoaderError(const char* fallback) {
  const char* text = dlerror();
  return text ? text : fallback;
}

template <typename TFunction>
bool Resolve(void* handle, const char* symbol, TFunction& function, std::string& error) {
  dlerror();  // a null symbol is told from a missing one only by dlerror
  void* address = dlsym(handle, symbol);
  if (!address) {
    error = LastLoaderError(symbol);
    return false;
  }
  function = reinterpret_cast<TFunction>(address);
  return true;
}

}  // namespace

TCurlLoad LoadCurlLibrary(const char* name) {
  TCurlLoad load;
  void* handle = dlopen(name, RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    load.Error = LastLoaderError(name);
    return load;
  }
  TCurlLibrary curl{};
  const bool resolved = Resolve(handle, "curl_global_init", curl.GlobalInit, load.Error) &&
                        Resolve(handle, "curl_easy_init", curl.EasyInit, load.Error) &&
                        Resolve(handle, "curl_easy_setopt", curl.EasySetopt, load.Error) &&
                        Resolve(handle, "curl_easy_perform", curl.EasyPerform, load.Error) &&
                        Resolve(handle, "curl_easy_getinfo", curl.EasyGetinfo, load.Error) &&
                        Resolve(handle, "curl_easy_cleanup", curl.EasyCleanup, load.Error) &&
                        Resolve(handle, "curl_easy_strerror", curl.EasyStrerror, load.Error) &&
                        Resolve(handle, "curl_slist_append", curl.SlistAppend, load.Error) &&
                        Resolve(handle, "curl_slist_free_all", curl.SlistFreeAll, load.Error);
  if (!resolved) {
    dlclose(handle);
    return load;
  }
  if (const CURLcode rc = curl.GlobalInit(CURL_GLOBAL_DEFAULT); rc != CURLE_OK) {
    load.Error = std::string("curl_global_init: ") + curl.EasyStrerror(rc);
    return load;  // left open: the failed initialisation may have left handlers behind
  }
  load.Library = curl;
  return load;
}

const TCurlLibrary* CurlLibrary(std::string* error) {
  static const TCurlLoad load = LoadCurlLibrary(ORVENA_CURL_SONAME);
  if (!load.Library && error) *error = load.Error;
  return load.Library ? &*load.Library : nullptr;
}

}  // namespace orvena
