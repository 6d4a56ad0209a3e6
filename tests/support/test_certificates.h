// SPDX-License-Identifier: MIT
// Throw-away certificates for the TLS tests and benchmarks, made at run time
// with OpenSSL: a CA of their own, certificates it signs (or that another CA
// signs), each with its key, in PEM files of a temporary folder that goes
// with the object.  Keys are unencrypted and live only as long as the test.
#pragma once

#include <string>
#include <vector>

namespace zemro::test {

struct CertificateSpec {
    std::string commonName = "zemro test instrument";
    std::vector<std::string> ipAddresses{"127.0.0.1"};
    std::vector<std::string> dnsNames;
    long validFromDays = -1;  // relative to now
    long validToDays = 30;
    bool otherCa = false;  // signed by a CA nobody was told to trust
};

struct CertificateFiles {
    std::string cert, key;
};

class TestCertificates {
public:
    TestCertificates();
    ~TestCertificates();
    TestCertificates(const TestCertificates &) = delete;
    TestCertificates &operator=(const TestCertificates &) = delete;

    // The CA the certificates are signed by (PEM).
    const std::string &caFile() const { return caFile_; }
    // A certificate and its key, as `spec` says; `name` names the files.
    CertificateFiles issue(const std::string &name, const CertificateSpec &spec = {});
    // The SHA-256 fingerprint of a certificate file, lower-case hex.
    static std::string fingerprint(const std::string &certFile);

private:
    struct Authority;
    std::string dir_, caFile_;
    Authority *ca_ = nullptr, *other_ = nullptr;
};

}  // namespace zemro::test
