// SPDX-License-Identifier: MIT
#include "test_certificates.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace zemro::test {
namespace {

// Builds X.509 certificates on P-256 keys and writes them as PEM files into a folder made for the
// object. The constructor creates two self-signed authorities but writes out only the first one's
// certificate, so what the second signs does not chain to caFile(). issue() goes from key to
// certificate, extensions, signature and files in that order, because a signature covers the
// fields and extensions present when it is made. Keys and certificates travel as raw OpenSSL
// pointers: the helpers that make them hand them over, and issue() or the authority frees them.
EVP_PKEY *newKey()
{
    EVP_PKEY *key = EVP_EC_gen("P-256");
    if (!key) throw std::runtime_error("cannot make a test key");
    return key;
}

// The context names both certificates because some values are computed from them: "hash" from the
// subject's public key, "keyid" from the issuer's key identifier. The certificate takes a copy of
// the extension, so ours is freed here.
void addExtension(X509 *cert, X509 *issuer, int nid, const std::string &value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION *ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
    if (!ext) throw std::runtime_error("cannot make the extension " + value);
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

// Returns an unsigned certificate; without an issuer it names itself as one. Days count from now:
// -1 starts it 86400 seconds ago, 30 ends it 2592000 seconds ahead.
X509 *makeCert(EVP_PKEY *key, const std::string &cn, X509 *issuer, long fromDays, long toDays,
               long serial)
{
    X509 *cert = X509_new();
    // Versions are encoded from 0, so 2 means v3, the version that can hold extensions.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
    X509_gmtime_adj(X509_getm_notBefore(cert), fromDays * 86400L);
    X509_gmtime_adj(X509_getm_notAfter(cert), toDays * 86400L);
    X509_set_pubkey(cert, key);
    X509_NAME *name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("zemro tests"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>(cn.c_str()), -1, -1, 0);
    X509_set_issuer_name(cert, issuer ? X509_get_subject_name(issuer) : name);
    return cert;
}

// Writes the certificate if there is one, otherwise the key, without a passphrase.
void writePem(const std::string &path, X509 *cert, EVP_PKEY *key)
{
    FILE *f = std::fopen(path.c_str(), "w");
    if (!f) throw std::runtime_error("cannot write " + path);
    const bool ok = cert ? PEM_write_X509(f, cert) == 1 : PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    std::fclose(f);
    if (!ok) throw std::runtime_error("cannot write " + path);
}

}  // namespace

// A self-signed authority: it is both subject and issuer of its extensions. Its key identifier is
// what the "keyid" extension of issued certificates refers to.
struct TestCertificates::Authority {
    EVP_PKEY *key = nullptr;
    X509 *cert = nullptr;
    explicit Authority(const std::string &cn)
    {
        key = newKey();
        cert = makeCert(key, cn, nullptr, -1, 30, 1);
        addExtension(cert, cert, NID_basic_constraints, "critical,CA:TRUE");
        addExtension(cert, cert, NID_key_usage, "critical,keyCertSign,cRLSign");
        addExtension(cert, cert, NID_subject_key_identifier, "hash");
        X509_sign(cert, key, EVP_sha256());
    }
    ~Authority()
    {
        X509_free(cert);
        EVP_PKEY_free(key);
    }
};

TestCertificates::TestCertificates()
{
    // Has to be a writable array, since mkdtemp puts the real name in place of the X's.
    char pattern[] = "/tmp/zemro-pki-XXXXXX";
    if (!::mkdtemp(pattern)) throw std::runtime_error("cannot make a folder for the test certificates");
    dir_ = pattern;
    ca_ = new Authority("zemro test CA");
    other_ = new Authority("zemro untrusted CA");
    caFile_ = dir_ + "/ca.pem";
    writePem(caFile_, ca_->cert, nullptr);
}

TestCertificates::~TestCertificates()
{
    delete ca_;
    delete other_;
    std::error_code ignored;
    // The overload with an error code keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(dir_, ignored);
}

// A name used twice in one object overwrites the earlier pair of files.
CertificateFiles TestCertificates::issue(const std::string &name, const CertificateSpec &spec)
{
    // Shared by all objects, so serials run on from 101, clear of the authorities' own 1.
    static long serial = 100;
    Authority &by = spec.otherCa ? *other_ : *ca_;
    EVP_PKEY *key = newKey();
    X509 *cert = makeCert(key, spec.commonName, by.cert, spec.validFromDays, spec.validToDays, ++serial);
    std::string san;
    for (const auto &ip : spec.ipAddresses) san += (san.empty() ? "IP:" : ",IP:") + ip;
    for (const auto &dns : spec.dnsNames) san += (san.empty() ? "DNS:" : ",DNS:") + dns;
    if (!san.empty()) addExtension(cert, by.cert, NID_subject_alt_name, san);
    addExtension(cert, by.cert, NID_basic_constraints, "critical,CA:FALSE");
    addExtension(cert, by.cert, NID_ext_key_usage, "serverAuth,clientAuth");
    addExtension(cert, by.cert, NID_authority_key_identifier, "keyid");
    X509_sign(cert, by.key, EVP_sha256());
    CertificateFiles files{dir_ + "/" + name + ".pem", dir_ + "/" + name + ".key"};
    writePem(files.cert, cert, nullptr);
    writePem(files.key, nullptr, key);
    X509_free(cert);
    EVP_PKEY_free(key);
    return files;
}

// Hashes the DER form of the certificate, not the text of the file. A file that cannot be opened
// or parsed gives an empty string.
std::string TestCertificates::fingerprint(const std::string &certFile)
{
    FILE *f = std::fopen(certFile.c_str(), "r");
    if (!f) return {};
    X509 *cert = PEM_read_X509(f, nullptr, nullptr, nullptr);
    std::fclose(f);
    if (!cert) return {};
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned n = 0;
    X509_digest(cert, EVP_sha256(), md, &n);
    X509_free(cert);
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    // High half first: the byte 0xaf becomes "af", and 32 bytes make 64 digits.
    for (unsigned i = 0; i < n; ++i) {
        hex += kDigits[md[i] >> 4];
        hex += kDigits[md[i] & 15];
    }
    return hex;
}

}  // namespace zemro::test
