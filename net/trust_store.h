// The roots that every TLS connection of the process verifies against: the system's, as the
// HTTP client would load them, plus the installation's extra CA file. Parsing the system's
// bundle costs far more than a handshake, so it is done once per process and the store is
// shared by every connection (each holds its own reference).
#pragma once

#include <memory>
#include <string>

struct x509_store_st;

namespace orvena {

struct TTrustStore {
  std::shared_ptr<x509_store_st> Store;  // empty when the CA file cannot be used
  std::string Error;                     // why not: the file and the system's reason
};

// The store for this extra CA file ("" = the system's roots only); the same store for the
// same file for the life of the process. A file that cannot be read is tried again on the
// next call.
TTrustStore TrustStoreFor(const std::string& caFile);

}  // namespace orvena
