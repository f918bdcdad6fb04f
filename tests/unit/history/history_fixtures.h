// Downloads as the session reports them, for the history tests. Texts are Windows-1250.
#pragma once

#include <string>

#include "common/text.h"
#include "session/statements.h"

namespace orvena::test {

// Two contracts (one with a heading and an unlimited row), a data device and two invoices,
// one of them in koruna. `day` moves the statement dates and lowers the data allowance.
inline TDownloadedStatements SampleDownload(const std::string& login = "demo", int day = 16,
                                            const std::string& dueOctober = "31.9") {
  TDownloadedStatements s;
  s.Login = login;
  const std::string date = std::to_string(day) + ".12.2026 06:00";
  s.Usage.push_back({"0905123456",
                     {{std::string("Stav spotreby pre telefónne číslo"_w), "0905123456"},
                      {std::string("Stav spotreby ku"_w), date},
                      {std::string("Volania "_w), std::string("Zostatok"_w)},
                      {std::string("Voľné minúty do všetkých sietí"_w), "87 min"},
                      {std::string("Voľné minúty v sieti Orvena"_w), "Neobmedzene"},
                      {std::string("Voľné dáta v SR"_w),
                       std::to_string(4000 - 100 * (day - 16)) + std::string(",5 MB")},
                      {std::string("Dáta nad rámec balíka"_w), std::string("0,00 €"_w)}}});
  s.Usage.push_back({"0915987654",
                     {{std::string("Stav spotreby pre telefónne číslo"_w), "0915987654"},
                      {std::string("Stav spotreby ku"_w), date},
                      {std::string("Voľné dáta"_w), "9 870 MB"}}});
  s.Fast = TUsageTable{{std::string("Stav spotreby ku"_w), date},
                       {std::string("Popis "_w), "Spotreba [MB]"},
                       {std::string("Voľné MB"_w), "1024.5"},
                       {std::string("MB nad voľné"_w), "0"}};
  s.SerialNumber = "ZTE0012345";
  s.Invoices = std::vector<TInvoiceEntry>{
      {"2026100815", "31.9", dueOctober, "20261016", "20261030", "EUR"},
      {"2008120815", "768.21", "0.00", "20081216", "20081230", "SKK"},
  };
  return s;
}

}  // namespace orvena::test
