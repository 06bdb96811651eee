/*
 * Makes or loads the server's certificate with its private key, and computes, parses and prints
 * the fingerprint that identifies the certificate. Generate builds a self-signed certificate field
 * by field and signs it last; FromFiles reads both halves and accepts them only as a matching
 * pair. OpenSSL failures become TlsError, with the reason taken from OpenSSL's per-thread error
 * queue, which is emptied at the same time.
 */
#include "tls/certificate.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <climits>

#include "tls/error.h"
#include "tls/hex.h"
#include "tls/secret_file.h"

namespace remoting::tls {
namespace {

constexpr std::string_view kFingerprintPrefix = "sha256:";
constexpr std::size_t kKeyFileMaxBytes = 64 * 1024;
// With 127 bits the top bit of a 16-byte number stays clear, so the serial is encoded as a
// positive integer without an extra leading byte, within the 20 bytes X.509 allows.
constexpr int kSerialBits = 127;

struct FreeBio {
    void operator()(BIO* b) const noexcept { BIO_free(b); }
};
using Bio = std::unique_ptr<BIO, FreeBio>;

// The reason OpenSSL gave last, or `fallback`; the error queue is emptied.
std::string OpenSslReason(std::string_view fallback) {
    // Peeks at the newest entry, then clears the rest, so that a later failure is not explained by
    // a leftover reason.
    const unsigned long code = ERR_peek_last_error();
    ERR_clear_error();
    if (code == 0) return std::string(fallback);
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    return text;
}

void Require(bool ok, std::string_view step) {
    if (!ok) {
        throw TlsError("the server's certificate cannot be made: " + std::string(step) + ": " +
                       OpenSslReason("failed"));
    }
}

void AddExtension(X509* certificate, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // The certificate is passed as both issuer and subject because it signs itself.
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    Require(extension != nullptr, "extension");
    const int added = X509_add_ext(certificate, extension, -1);
    // X509_add_ext stores a copy, so the extension is freed here in either case; the result is
    // checked only afterwards, as Require may throw.
    X509_EXTENSION_free(extension);
    Require(added == 1, "extension");
}

void SetRandomSerial(X509* certificate) {
    const std::unique_ptr<BIGNUM, decltype(&BN_free)> serial(BN_new(), &BN_free);
    // The last call writes into the serial number the certificate already owns, so nothing has to
    // be set or freed afterwards.
    Require(serial != nullptr &&
                BN_rand(serial.get(), kSerialBits, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) == 1 &&
                BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(certificate)) != nullptr,
            "serial number");
}

// Refuses a passphrase prompt: keys are read unencrypted or not at all.
int NoPassphrase(char*, int, int, void*) {
    // A length of 0 makes decryption fail. Without a callback OpenSSL would ask for the passphrase
    // on the terminal and block the server.
    return 0;
}

}  // namespace

Fingerprint Fingerprint::Of(X509* certificate) {
    Fingerprint fingerprint;
    unsigned int size = 0;
    if (X509_digest(certificate, EVP_sha256(), fingerprint.bytes_.data(), &size) != 1 ||
        size != kFingerprintBytes) {
        throw TlsError("the certificate's fingerprint cannot be computed: " +
                       OpenSslReason("digest failed"));
    }
    return fingerprint;
}

Fingerprint Fingerprint::Parse(std::string_view text, std::string_view where) {
    // substr throws std::out_of_range for a start past the end, hence the min: "abc" gives empty
    // digits, and the prefix test below then refuses it with a TlsError.
    const std::string_view digits = text.substr(std::min(text.size(), kFingerprintPrefix.size()));
    if (!text.starts_with(kFingerprintPrefix) || !IsLowerHex(digits, 2 * kFingerprintBytes)) {
        throw TlsError(std::string(where) + ": not a fingerprint: \"sha256:\" and " +
                       std::to_string(2 * kFingerprintBytes) + " lowercase hex digits expected");
    }
    Fingerprint fingerprint;
    // The length and the digits were checked above: 64 digits fill the 32 bytes exactly.
    HexBytes(digits, fingerprint.bytes_);
    return fingerprint;
}

std::string Fingerprint::Text() const {
    return std::string(kFingerprintPrefix) + HexText(bytes_);
}

ServerCertificate ServerCertificate::Generate(std::chrono::seconds validity) {
    ServerCertificate made;
    made.key_.reset(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
    Require(made.key_ != nullptr, "EC P-256 key");
    made.certificate_.reset(X509_new());
    X509* certificate = made.certificate_.get();
    Require(certificate != nullptr, "certificate");
    Require(X509_set_version(certificate, X509_VERSION_3) == 1, "version");
    SetRandomSerial(certificate);
    // X509_gmtime_adj takes a long, which has 32 bits on some platforms; a longer validity is
    // capped instead of wrapping round to a negative offset.
    const long seconds =
        static_cast<long>(std::min<std::chrono::seconds::rep>(validity.count(), LONG_MAX));
    // Both offsets count in seconds from now. The default 72 hours give +259200, so with the hour
    // before it the certificate spans 262800 seconds.
    Require(X509_gmtime_adj(X509_getm_notBefore(certificate), -3600) != nullptr &&
                X509_gmtime_adj(X509_getm_notAfter(certificate), seconds) != nullptr,
            "validity");
    // This points into the certificate, so adding the entry changes the subject in place; the same
    // name is then copied as issuer, as self-signing requires.
    X509_NAME* name = X509_get_subject_name(certificate);
    Require(
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                                   reinterpret_cast<const unsigned char*>(kCertificateName.data()),
                                   static_cast<int>(kCertificateName.size()), -1, 0) == 1 &&
            X509_set_issuer_name(certificate, name) == 1,
        "name");
    Require(X509_set_pubkey(certificate, made.key_.get()) == 1, "public key");
    AddExtension(certificate, NID_basic_constraints, "critical,CA:FALSE");
    AddExtension(certificate, NID_key_usage, "critical,digitalSignature");
    AddExtension(certificate, NID_ext_key_usage, "serverAuth");
    AddExtension(certificate, NID_subject_alt_name, "DNS:orvex");
    // Must stay the last step: the signature covers every field set above, and a later change
    // would invalidate it. X509_sign returns the signature's size, hence the test for more than 0.
    Require(X509_sign(certificate, made.key_.get(), EVP_sha256()) > 0, "signature");
    return made;
}

ServerCertificate ServerCertificate::FromFiles(const std::string& certificate_path,
                                               const std::string& key_path) {
    ServerCertificate loaded;
    {
        const Bio file(BIO_new_file(certificate_path.c_str(), "r"));
        if (file == nullptr) {
            throw TlsError(certificate_path + ": the certificate file cannot be opened: " +
                           OpenSslReason("no such file"));
        }
        loaded.certificate_.reset(PEM_read_bio_X509(file.get(), nullptr, nullptr, nullptr));
        if (loaded.certificate_ == nullptr) {
            throw TlsError(certificate_path + ": the certificate file holds no PEM certificate: " +
                           OpenSslReason("unreadable"));
        }
    }
    // Read only once the certificate has parsed, so a bad certificate is reported without touching
    // the key.
    std::string key_text = ReadSecretFile(key_path, kKeyFileMaxBytes, "key file");
    {
        // The BIO reads key_text in place, without a copy. The inner scope frees it before the
        // text is wiped.
        const Bio memory(BIO_new_mem_buf(key_text.data(), static_cast<int>(key_text.size())));
        if (memory != nullptr) {
            loaded.key_.reset(
                PEM_read_bio_PrivateKey(memory.get(), nullptr, NoPassphrase, nullptr));
        }
    }
    // Wiped before the checks below, so the text is gone whether the key parsed or not.
    OPENSSL_cleanse(key_text.data(), key_text.size());
    if (loaded.key_ == nullptr) {
        // The reason alone: OpenSSL's text never quotes the key.
        throw TlsError(key_path + ": the key file holds no unencrypted PEM private key: " +
                       OpenSslReason("unreadable"));
    }
    if (X509_check_private_key(loaded.certificate_.get(), loaded.key_.get()) != 1) {
        // The message does not use OpenSSL's reason, so the queue is emptied by hand.
        ERR_clear_error();
        throw TlsError(key_path + ": the key does not belong to the certificate in " +
                       certificate_path);
    }
    return loaded;
}

std::string ServerCertificate::CertificatePem() const {
    const Bio memory(BIO_new(BIO_s_mem()));
    if (memory == nullptr || PEM_write_bio_X509(memory.get(), certificate_.get()) != 1) {
        throw TlsError("the certificate cannot be written as PEM: " + OpenSslReason("failed"));
    }
    char* data = nullptr;
    // `data` points into the BIO's own buffer; the returned string copies it before the BIO is
    // freed.
    const long size = BIO_get_mem_data(memory.get(), &data);
    return std::string(data, static_cast<std::size_t>(size));
}

}  // namespace remoting::tls
