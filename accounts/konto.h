#pragma once

#include <string>

namespace orvena {

// One stored account. Strings hold Windows-1250 bytes.
struct TKonto {
  std::string Login;
  std::string Pass;
  std::string ID;        // last 4 digits of the PUK code
  bool Orvena = false;   // download the usage statement
  bool Rychly = false;   // download the fast-internet statement
  bool Faktury = false;  // download the invoices
  std::string SN;        // serial number of the data device
  std::string WebPID;
  bool NoWebPID = false;
};

}  // namespace orvena
