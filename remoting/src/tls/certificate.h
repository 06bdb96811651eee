#pragma once
// The server's certificate and key, and the SHA-256 fingerprint a client pins it by.
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace remoting::tls {

inline constexpr std::size_t kFingerprintBytes = 32;

// The SHA-256 of a certificate's DER encoding, written "sha256:<64 lowercase hex digits>".
class Fingerprint {
  public:
    static Fingerprint Of(X509* certificate);
    // Throws TlsError "<where>: not a fingerprint: ..." for any other text.
    static Fingerprint Parse(std::string_view text, std::string_view where);

    std::string Text() const;
    const std::array<unsigned char, kFingerprintBytes>& Bytes() const noexcept { return bytes_; }
    bool operator==(const Fingerprint&) const = default;

  private:
    std::array<unsigned char, kFingerprintBytes> bytes_{};
};

// The subject of a generated certificate and how long it is valid (from an hour before it is
// made, against clocks slightly behind).
inline constexpr std::string_view kCertificateName = "orvex";
inline constexpr std::chrono::hours kCertificateValidity{72};

class ServerCertificate {
  public:
    // A fresh self-signed certificate with CN kCertificateName over a new EC P-256 key, made
    // in memory; the key never leaves it.
    static ServerCertificate Generate(std::chrono::seconds validity = kCertificateValidity);
    // A certificate and its private key from PEM files. The key file is read as a secret
    // file (ReadSecretFile: a regular 0600 file of this user) and must not be encrypted; the
    // key must belong to the certificate. Throws TlsError naming the file and the reason.
    static ServerCertificate FromFiles(const std::string& certificate_path,
                                       const std::string& key_path);

    X509* Certificate() const noexcept { return certificate_.get(); }
    EVP_PKEY* Key() const noexcept { return key_.get(); }
    Fingerprint GetFingerprint() const { return Fingerprint::Of(certificate_.get()); }
    // The certificate (never the key) as PEM text, for a client that keeps it.
    std::string CertificatePem() const;

  private:
    struct FreeCertificate {
        void operator()(X509* x) const noexcept { X509_free(x); }
    };
    struct FreeKey {
        void operator()(EVP_PKEY* k) const noexcept { EVP_PKEY_free(k); }
    };

    std::unique_ptr<X509, FreeCertificate> certificate_;
    std::unique_ptr<EVP_PKEY, FreeKey> key_;
};

}  // namespace remoting::tls
