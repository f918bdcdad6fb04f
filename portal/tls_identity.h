// Throwaway TLS identities for the substitute portal and the tests that talk HTTPS to it.
#pragma once

#include <string>
#include <vector>

namespace orvena {

struct TTlsIdentity {
  std::string CaCertPem, ServerCertPem, ServerKeyPem;
};

// A throwaway CA and a server certificate it signed, for the given DNS names and IP
// addresses (IPs go in as IP SANs). Made in memory at run time; never stored in the repo.
// The first name is also the server certificate's common name. Throws std::runtime_error
// when OpenSSL fails (it only does so when out of memory or misconfigured).
TTlsIdentity MakeTlsIdentity(const std::vector<std::string>& names);

// A second CA's certificate, for tests that need an untrusted issuer: it signed nothing
// that MakeTlsIdentity hands out.
std::string MakeOtherCaCertPem();

}  // namespace orvena
