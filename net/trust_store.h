// The roots that every TLS connection of the process verifies against: the system's, as the
// HTTP client would find them, plus the installation's extra CA file. The system's roots are
// taken from their hashed folder, where OpenSSL reads only the roots a verification asks for;
// a bundle, which must be parsed whole, is used only where there is no such folder. The store
// is made once per process and shared by every connection (each holds its own reference).
#pragma once

#include <memory>
#include <string>

struct x509_store_st;

namespace orvena {

struct TTrustStore {
  std::shared_ptr<x509_store_st> Store;  // empty when the CA file cannot be used
  std::string Error;                     // why not: the file and the system's reason
};

// Where the system's roots are, found as OpenSSL and the HTTP client find them: the
// SSL_CERT_DIR and SSL_CERT_FILE variables, else the client's configured CA folder and
// bundle, else OpenSSL's own defaults. The bundle is read only where no folder holds hashed
// roots: both hold the same roots where the system keeps both, and environments often name
// the system's own bundle in SSL_CERT_FILE.
struct TSystemRoots {
  std::string Folder;  // hashed folder(s), ':'-separated as in SSL_CERT_DIR
  std::string Bundle;  // one PEM file
};
TSystemRoots FindSystemRoots();

// The store for this extra CA file ("" = the system's roots only); the same store for the
// same file for the life of the process, with the system's roots found once. A file that
// cannot be read is tried again on the next call.
TTrustStore TrustStoreFor(const std::string& caFile);

// A store made afresh from the given system roots and extra CA file, as TrustStoreFor makes
// its own.
TTrustStore MakeTrustStore(const TSystemRoots& roots, const std::string& caFile);

}  // namespace orvena
