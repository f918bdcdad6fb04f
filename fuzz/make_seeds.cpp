// Writes the seed corpora of the fuzz targets: the parser fixtures of tests/data, the pages
// orvena-portal serves for every bundled scenario (in each of its character sets), feeds,
// settings files and Set-Cookie sequences.
//   make_seeds SOURCE_DIR OUT_DIR [HTTP_STATE_DIR]
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "accounts/accounts_file.h"
#include "common/ini_store.h"
#include "common/settings_file.h"
#include "common/settings_key.h"
#include "common/text.h"
#include "net/charset_rule.h"
#include "portal/pages.h"
#include "portal/scenario.h"

namespace fs = std::filesystem;
using namespace orvena;

namespace {

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class TCorpora {
 public:
  explicit TCorpora(fs::path out) : out_(std::move(out)) {}

  void Add(const std::string& target, const std::string& name, std::string_view bytes) {
    const fs::path folder = out_ / target;
    fs::create_directories(folder);
    std::ofstream(folder / name, std::ios::binary).write(bytes.data(), bytes.size());
    ++count_;
  }
  // A page as the worker hands it to the parsers: in Windows-1250.
  void AddPage(const std::string& target, const std::string& name, std::string_view raw) {
    Add(target, name, ApplyCharsetRule(raw));
  }
  int Count() const { return count_; }

 private:
  fs::path out_;
  int count_ = 0;
};

void FromFixtures(const fs::path& source, TCorpora& corpora) {
  for (const auto& entry : fs::directory_iterator(source / "tests" / "data" / "parsers")) {
    const std::string name = entry.path().filename().string();
    const std::string page = ReadFile(entry.path());
    if (name.starts_with("usage")) {
      corpora.AddPage("usage", name, page);
      corpora.AddPage("contracts", name, page);
    } else if (name.starts_with("fast")) {
      corpora.AddPage("fast", name, page);
    } else if (name.starts_with("invoices")) {
      corpora.AddPage("invoices", name, page);
    }
    corpora.Add("worker_rules", name, "https://moje.orvena.sk/portal/dt?a=b\n" + page);
  }
}

std::string FeedOf(const TFeed& feed) {
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<orvena";
  if (feed.Name) xml += " name=\"" + *feed.Name + "\"";
  return xml + ">\n  <id>" + feed.Id + "</id>\n  <version>" + feed.Version + "</version>\n  <url>" +
         feed.Url + "</url>\n</orvena>\n";
}

void FromScenarios(const fs::path& source, TCorpora& corpora) {
  const TPageCharset charsets[] = {TPageCharset::Cp1250, TPageCharset::Utf8,
                                   TPageCharset::Undeclared};
  for (const auto& entry : fs::directory_iterator(source / "portal" / "scenarios")) {
    const auto loaded = LoadScenario(entry.path().string());
    if (!loaded.Scenario) continue;
    const TScenario& scenario = *loaded.Scenario;
    const std::string stem = entry.path().stem().string();
    if (scenario.Feed)
      corpora.Add("update_feed", stem + ".xml",
                  scenario.Feed->Raw.value_or(FeedOf(*scenario.Feed)));

    std::vector<TKonto> accounts;
    for (std::size_t c = 0; c < std::size(charsets); ++c) {
      const TPageBuilder pages(charsets[c]);
      const std::string tag = stem + "-" + std::to_string(c);
      corpora.Add("worker_rules", tag + "-signin",
                  "https://moje.orvena.sk/authentication/login\n" + pages.SignIn());
      corpora.Add("worker_rules", tag + "-refresh",
                  "https://moje.orvena.sk/portal/dt?x=1\n" + pages.Refresh("/portal/dt"));
      for (std::size_t a = 0; a < scenario.Accounts.size(); ++a) {
        const TAccount& account = scenario.Accounts[a];
        const std::string who = tag + "-" + std::to_string(a);
        THomeState home;
        home.ShowWebPID = account.WebPID.has_value();
        home.ShowID = account.ID.has_value();
        corpora.Add("worker_rules", who + "-home",
                    "https://moje.orvena.sk/portal/dt\n" + pages.Home(account, home));
        for (std::size_t k = 0; k < account.Contracts.size(); ++k) {
          const std::string usage = pages.Usage(account, k);
          corpora.AddPage("usage", who + "-usage-" + std::to_string(k), usage);
          corpora.AddPage("contracts", who + "-usage-" + std::to_string(k), usage);
        }
        if (account.Invoices) {
          corpora.AddPage("invoices", who + "-invoices", pages.Invoices(account));
          corpora.AddPage("invoices", who + "-invoice-data", pages.InvoiceData(account));
        }
        if (account.DataDevice) {
          corpora.AddPage("fast", who + "-fast", pages.Fast(account, false));
          corpora.AddPage("fast", who + "-fast-rejected", pages.Fast(account, true));
        }
        if (c == 0) {
          TKonto konto;
          konto.Login = account.UserName;
          konto.Pass = account.Password;
          konto.Orvena = true;
          konto.Faktury = account.Invoices.has_value();
          konto.Rychly = account.DataDevice.has_value();
          if (account.DataDevice) konto.SN = account.DataDevice->SN;
          if (account.WebPID && account.WebPID->Code) konto.WebPID = *account.WebPID->Code;
          if (account.ID && account.ID->Code) konto.ID = *account.ID->Code;
          accounts.push_back(konto);
        }
      }
    }
    if (!accounts.empty()) {
      TMemIniFile store;
      WriteAccounts(store, accounts);
      store.WriteString("Setup", "LastUser", accounts.front().Login);
      corpora.Add("settings", stem + ".dat", CryptSettingsText(store.GetText(), GetSettingsKey()));
    }
  }
}

// The Set-Cookie lines of the http-state cases, each sequence as one input of the cookie
// target (received from the portal host).
void FromHttpState(const fs::path& suite, TCorpora& corpora) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(suite / "parser", ec)) {
    std::istringstream in(ReadFile(entry.path()));
    std::string seed;
    for (std::string line; std::getline(in, line);) {
      if (!line.starts_with("Set-Cookie:")) continue;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      seed += "0" + line.substr(line.find(':') + 1) + "\n";
    }
    if (!seed.empty()) corpora.Add("cookies", entry.path().filename().string(), seed);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: make_seeds SOURCE_DIR OUT_DIR [HTTP_STATE_DIR]\n");
    return 2;
  }
  TCorpora corpora{fs::path(argv[2])};
  FromFixtures(argv[1], corpora);
  FromScenarios(argv[1], corpora);
  if (argc > 3) FromHttpState(argv[3], corpora);
  std::printf("make_seeds: %d seeds in %s\n", corpora.Count(), argv[2]);
  return 0;
}
