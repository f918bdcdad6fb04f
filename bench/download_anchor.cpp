// The memory anchor of a download in bench/startup.sh: what any program pays that shows a
// window with one line of text after it has made the demo download's requests with libcurl
// (each on a new TLS connection, with the cookie engine on) and written a row to an SQLite
// file in write-ahead mode. It loads the libraries orvena loads and uses the same ones for the
// download (libcurl from the start, where orvena opens it at its first request), so what
// orvena holds beyond this anchor is its window's and our code's.
//
//   download_anchor --requests FILE --ca-file PEM --resolve HOST:PORT:ADDRESS --history DB
//
// FILE holds one request per line: "GET URL" or "POST URL BODY". A request that fails ends
// the program with status 1 before the window is shown.
#include <curl/curl.h>
#include <sqlite3.h>

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace {

std::size_t Discard(char*, std::size_t size, std::size_t count, void*) {
  return size * count;
}

bool MakeRequests(const std::string& list, const std::string& caFile, const std::string& resolve) {
  std::ifstream requests(list);
  if (!requests) {
    std::fprintf(stderr, "download_anchor: cannot read %s\n", list.c_str());
    return false;
  }
  curl_global_init(CURL_GLOBAL_DEFAULT);
  CURL* curl = curl_easy_init();
  curl_slist* resolved = curl_slist_append(nullptr, resolve.c_str());
  curl_slist* headers = curl_slist_append(nullptr, "Connection: close");
  bool ok = true;
  for (std::string line; ok && std::getline(requests, line);) {
    std::istringstream fields(line);
    std::string method, url, body;
    fields >> method >> url >> body;
    if (method.empty()) continue;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.c_str());
    curl_easy_setopt(curl, CURLOPT_RESOLVE, resolved);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_COOKIEFILE, "");  // the cookie engine, kept between requests
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(curl, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_SESSIONID_CACHE, 0L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Discard);
    if (method == "POST")
      curl_easy_setopt(curl, CURLOPT_COPYPOSTFIELDS, body.c_str());
    else
      curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    const CURLcode rc = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    if (rc != CURLE_OK || (status != 200 && status != 302)) {
      std::fprintf(stderr, "download_anchor: %s %s: %s, HTTP %ld\n", method.c_str(), url.c_str(),
                   curl_easy_strerror(rc), status);
      ok = false;
    }
  }
  curl_slist_free_all(headers);
  curl_slist_free_all(resolved);
  curl_easy_cleanup(curl);
  return ok;
}

bool WriteHistory(const std::string& path) {
  sqlite3* db = nullptr;
  bool ok = sqlite3_open(path.c_str(), &db) == SQLITE_OK &&
            sqlite3_exec(db,
                         "PRAGMA journal_mode=WAL;"
                         "CREATE TABLE IF NOT EXISTS statement(taken TEXT, body TEXT);"
                         "INSERT INTO statement VALUES(datetime('now'), 'výpis');",
                         nullptr, nullptr, nullptr) == SQLITE_OK;
  if (!ok) std::fprintf(stderr, "download_anchor: %s: %s\n", path.c_str(), sqlite3_errmsg(db));
  sqlite3_close(db);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  std::map<std::string, std::string> options;
  for (int i = 1; i + 1 < argc; i += 2) options[argv[i]] = argv[i + 1];
  for (const char* name : {"--requests", "--ca-file", "--resolve", "--history"}) {
    if (!options.count(name)) {
      std::fprintf(stderr,
                   "usage: download_anchor --requests FILE --ca-file PEM "
                   "--resolve HOST:PORT:ADDRESS --history DB\n");
      return 2;
    }
  }
  if (!MakeRequests(options["--requests"], options["--ca-file"], options["--resolve"]) ||
      !WriteHistory(options["--history"]))
    return 1;
  QMainWindow window;
  window.setCentralWidget(new QLabel(QStringLiteral("Stiahnuť výpis"), &window));
  window.show();
  return app.exec();
}
