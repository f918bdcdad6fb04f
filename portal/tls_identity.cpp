#include "portal/tls_identity.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>

#include <memory>
#include <stdexcept>

namespace orvena {

namespace {

template <auto Free>
struct TOsslDeleter {
  template <class T>
  void operator()(T* p) const {
    Free(p);
  }
};
using TKeyPtr = std::unique_ptr<EVP_PKEY, TOsslDeleter<EVP_PKEY_free>>;
using TCertPtr = std::unique_ptr<X509, TOsslDeleter<X509_free>>;
using TBioPtr = std::unique_ptr<BIO, TOsslDeleter<BIO_free_all>>;
using TExtPtr = std::unique_ptr<X509_EXTENSION, TOsslDeleter<X509_EXTENSION_free>>;

void Check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("TLS identity: ") + what + " failed");
}

// P-256 keys: quick to make, and every TLS stack in use here accepts them.
TKeyPtr MakeKey() {
  TKeyPtr key(EVP_EC_gen("P-256"));
  Check(key != nullptr, "key generation");
  return key;
}

bool IsIpAddress(const std::string& name) {
  unsigned char buf[16];
  return inet_pton(AF_INET, name.c_str(), buf) == 1 || inet_pton(AF_INET6, name.c_str(), buf) == 1;
}

void AddExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  TExtPtr ext(X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str()));
  Check(ext != nullptr, "certificate extension");
  Check(X509_add_ext(cert, ext.get(), -1) == 1, "adding an extension");
}

// A certificate for key, valid from a day ago for 30 days, issued by issuer (self-signed
// when issuer is null). The caller adds extensions, then signs.
TCertPtr MakeCert(EVP_PKEY* key, const std::string& commonName, X509* issuer) {
  TCertPtr cert(X509_new());
  Check(cert != nullptr, "certificate allocation");
  Check(X509_set_version(cert.get(), 2) == 1, "certificate version");

  // Random serials, so that two runs never present the same issuer/serial pair.
  unsigned char serialBytes[16];
  Check(RAND_bytes(serialBytes, sizeof serialBytes) == 1, "serial number");
  serialBytes[0] &= 0x7F;
  std::unique_ptr<BIGNUM, TOsslDeleter<BN_free>> bn(
      BN_bin2bn(serialBytes, sizeof serialBytes, nullptr));
  Check(bn && BN_to_ASN1_INTEGER(bn.get(), X509_get_serialNumber(cert.get())) != nullptr,
        "serial number");

  Check(X509_gmtime_adj(X509_getm_notBefore(cert.get()), -24L * 3600) != nullptr, "validity");
  Check(X509_gmtime_adj(X509_getm_notAfter(cert.get()), 30L * 24 * 3600) != nullptr, "validity");
  Check(X509_set_pubkey(cert.get(), key) == 1, "public key");

  X509_NAME* name = X509_get_subject_name(cert.get());
  Check(X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("Orvena test"), -1, -1,
                                   0) == 1,
        "subject");
  Check(X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>(commonName.c_str()), -1,
                                   -1, 0) == 1,
        "subject");
  Check(X509_set_issuer_name(cert.get(), issuer ? X509_get_subject_name(issuer) : name) == 1,
        "issuer");
  return cert;
}

void Sign(X509* cert, EVP_PKEY* signKey) {
  Check(X509_sign(cert, signKey, EVP_sha256()) > 0, "signing");
}

std::string CertPem(X509* cert) {
  TBioPtr bio(BIO_new(BIO_s_mem()));
  Check(bio && PEM_write_bio_X509(bio.get(), cert) == 1, "PEM output");
  char* data = nullptr;
  const long len = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<std::size_t>(len));
}

std::string KeyPem(EVP_PKEY* key) {
  TBioPtr bio(BIO_new(BIO_s_mem()));
  Check(bio && PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1,
        "PEM output");
  char* data = nullptr;
  const long len = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<std::size_t>(len));
}

struct TCa {
  TKeyPtr Key;
  TCertPtr Cert;
};

TCa MakeCa(const std::string& commonName) {
  TCa ca;
  ca.Key = MakeKey();
  ca.Cert = MakeCert(ca.Key.get(), commonName, nullptr);
  AddExtension(ca.Cert.get(), ca.Cert.get(), NID_basic_constraints, "critical,CA:TRUE");
  AddExtension(ca.Cert.get(), ca.Cert.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
  AddExtension(ca.Cert.get(), ca.Cert.get(), NID_subject_key_identifier, "hash");
  Sign(ca.Cert.get(), ca.Key.get());
  return ca;
}

}  // namespace

TTlsIdentity MakeTlsIdentity(const std::vector<std::string>& names) {
  if (names.empty()) throw std::invalid_argument("TLS identity: no names given");
  TCa ca = MakeCa("Orvena throwaway test CA");

  TKeyPtr key = MakeKey();
  TCertPtr cert = MakeCert(key.get(), names.front(), ca.Cert.get());
  std::string san;
  for (const auto& n : names) {
    if (!san.empty()) san += ',';
    san += (IsIpAddress(n) ? "IP:" : "DNS:") + n;
  }
  AddExtension(cert.get(), ca.Cert.get(), NID_basic_constraints, "critical,CA:FALSE");
  AddExtension(cert.get(), ca.Cert.get(), NID_key_usage,
               "critical,digitalSignature,keyEncipherment");
  AddExtension(cert.get(), ca.Cert.get(), NID_ext_key_usage, "serverAuth");
  AddExtension(cert.get(), ca.Cert.get(), NID_subject_alt_name, san);
  AddExtension(cert.get(), ca.Cert.get(), NID_subject_key_identifier, "hash");
  AddExtension(cert.get(), ca.Cert.get(), NID_authority_key_identifier, "keyid:always");
  Sign(cert.get(), ca.Key.get());

  return {CertPem(ca.Cert.get()), CertPem(cert.get()), KeyPem(key.get())};
}

std::string MakeOtherCaCertPem() {
  TCa ca = MakeCa("Orvena untrusted test CA");
  return CertPem(ca.Cert.get());
}

}  // namespace orvena
