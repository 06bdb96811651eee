// The remote-access module: token and access files, certificates, the TLS contexts over
// loopback, listen addresses, the token check and its failure limit.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/write.hpp>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tls/access_file.h"
#include "tls/certificate.h"
#include "tls/contexts.h"
#include "tls/error.h"
#include "tls/failure_limit.h"
#include "tls/host_port.h"
#include "tls/token.h"

namespace remoting::tls {
namespace {

namespace asio = boost::asio;
namespace ssl = boost::asio::ssl;
using asio::ip::tcp;

// A well-formed token with a fixed value, for tests that need no fresh one. The echo server below
// expects it as well.
const std::string kToken(kTokenDigits, 'a');

// Reads in binary, so that line ends are compared as they are on disk. A file that cannot be
// opened gives "".
std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void Put(const std::string& path, const std::string& content, mode_t mode) {
    // The unnamed stream closes at the end of this statement, so the content is written before the
    // mode changes. The mode is set apart, since the umask would otherwise take bits from it.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
}

mode_t ModeOf(const std::string& path) {
    // Looks at the name itself and does not follow a link, so a link cannot pass with the mode of
    // its target.
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0);
    return status.st_mode & 07777;
}

// The message of the TlsError `call` throws ("" when it throws none).
std::string Refusal(const std::function<void()>& call) {
    // Exceptions of other types pass through and fail the test, so a message returned from here
    // proves that the module's own error was thrown.
    try {
        call();
    } catch (const TlsError& error) {
        return error.what();
    }
    return "";
}

// A scratch folder for each test, made by mkdtemp and removed with what it holds. The groups of
// file tests below use it under names of their own.
class Folder : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = ::testing::TempDir() + "tls_test_XXXXXX";
        // mkdtemp replaces the six X in place, so pattern holds the real name only after this
        // call.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string At(const std::string& name) const { return (dir_ / name).string(); }
    // Counts hidden names too but does not go into subfolders. The tests use it to show that no
    // temporary file stays behind after a write or a refusal.
    std::size_t Entries() const {
        return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir_),
                                                      std::filesystem::directory_iterator()));
    }

    std::filesystem::path dir_;
};

// --- tokens -------------------------------------------------------------------------------

TEST(Token, IsFreshLowercaseHexOfTheTokenLength) {
    const std::string a = GenerateToken();
    const std::string b = GenerateToken();
    // The length is written out here instead of taken from kTokenDigits, so a change of that
    // constant does not go unnoticed.
    EXPECT_EQ(a.size(), 64u);
    EXPECT_NO_THROW(RequireTokenText(a, "generated"));
    EXPECT_NE(a, b);
}

using TokenFile = Folder;

TEST_F(TokenFile, ReadsBackWhatIsWrittenFromAnOwnerOnlyFileAndLeavesNoTemporary) {
    const std::string token = GenerateToken();
    WriteTokenFile(At("token"), token);
    EXPECT_EQ(ModeOf(At("token")), 0600u);
    // The file ends with a newline that is not part of the token: it is added on writing and
    // dropped again on reading.
    EXPECT_EQ(Slurp(At("token")), token + "\n");
    EXPECT_EQ(ReadTokenFile(At("token")), token);
    EXPECT_EQ(Entries(), 1u);
}

TEST_F(TokenFile, KeepsAFileAlreadyThereUnlessToldToReplaceIt) {
    // The content is no token, so the checks below can tell an untouched file from one that was
    // written again.
    Put(At("token"), "someone else's\n", 0600);
    EXPECT_NE(Refusal([&] { WriteTokenFile(At("token"), kToken); }).find("already exists"),
              std::string::npos);
    EXPECT_EQ(Slurp(At("token")), "someone else's\n");
    // The refused write must not leave a temporary file next to the one it kept.
    EXPECT_EQ(Entries(), 1u);
    WriteTokenFile(At("token"), kToken, Existing::kReplace);
    EXPECT_EQ(ReadTokenFile(At("token")), kToken);
}

TEST_F(TokenFile, NeverWritesThroughAPlantedLink) {
    Put(At("target"), "precious", 0644);
    ASSERT_EQ(::symlink(At("target").c_str(), At("token").c_str()), 0);
    // The link already takes the name, so a write without leave to replace is refused as it is for
    // a plain file.
    EXPECT_NE(Refusal([&] { WriteTokenFile(At("token"), kToken); }), "");
    WriteTokenFile(At("token"), kToken, Existing::kReplace);
    // A write that followed the link would have ended up in the target. That the read below
    // succeeds also shows a regular file in the link's place, because ReadTokenFile refuses links.
    EXPECT_EQ(Slurp(At("target")), "precious");
    EXPECT_EQ(ReadTokenFile(At("token")), kToken);  // the link itself was replaced
}

TEST_F(TokenFile, RefusesAMalformedTokenToWriteWithoutShowingIt) {
    // Six uppercase letters and 58 good digits: the length is right, so only the check of the
    // digits can refuse it.
    const std::string bad = "ABCDEF" + kToken.substr(6);
    const std::string message = Refusal([&] { WriteTokenFile(At("token"), bad); });
    EXPECT_NE(message.find("not a lowercase hex digit"), std::string::npos) << message;
    // The first twelve characters of the refused token, "ABCDEF" and six digits, must not be
    // quoted in the error.
    EXPECT_EQ(message.find(bad.substr(0, 12)), std::string::npos);
    // The token is checked before any file is made, so the folder stays empty.
    EXPECT_EQ(Entries(), 0u);
}

// A case makes something wrong at path, using a valid token as its material, and reason is a part
// of the message that reading it must give.
struct ReadCase {
    const char* name;
    std::function<void(const std::string& path, const std::string& secret)> make;
    const char* reason;
};

TEST_F(TokenFile, RefusesWhatIsNotAnOwnerOnlyRegularFileHoldingAToken) {
    const std::string secret = GenerateToken();
    // Empty content stands for a valid token with its newline, which leaves the mode as the only
    // fault.
    const auto with = [](std::string content, mode_t mode) {
        return [content, mode](const std::string& path, const std::string& token) {
            Put(path, content.empty() ? token + "\n" : content, mode);
        };
    };
    // Each case breaks one rule and keeps the others where it can, so that the reason is certain.
    // One final newline is dropped before counting and nothing else is: the CR LF case holds 65
    // characters, the 64 digits and the CR.
    const std::vector<ReadCase> cases = {
        {"readable by the group", with("", 0640), "has mode 0640"},
        {"readable by all", with("", 0644), "has mode 0644"},
        {"writable by others only", with("", 0602), "has mode 0602"},
        {"executable", with("", 0700), "has mode 0700"},
        {"a link",
         [](const std::string& path, const std::string& token) {
             // The file behind the link would be accepted under its own name, so the link alone is
             // the reason for the refusal.
             Put(path + ".real", token, 0600);
             ASSERT_EQ(::symlink((path + ".real").c_str(), path.c_str()), 0);
         },
         "is a symbolic link"},
        {"a folder",
         [](const std::string& path, const std::string&) {
             ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
         },
         "is not a regular file"},
        {"a FIFO",
         [](const std::string& path, const std::string&) {
             // Opening a FIFO for reading normally blocks until a writer comes, and none ever
             // does. The reader has to refuse it without waiting, or the test would hang.
             ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
         },
         "is not a regular file"},
        {"missing", [](const std::string&, const std::string&) {}, "cannot be opened"},
        {"empty", [](const std::string& path, const std::string&) { Put(path, "", 0600); },
         "holds 0 characters"},
        {"one digit short",
         [](const std::string& path, const std::string& token) {
             Put(path, token.substr(1) + "\n", 0600);
         },
         "holds 63 characters"},
        {"one digit long",
         [](const std::string& path, const std::string& token) { Put(path, token + "0\n", 0400); },
         "holds 65 characters"},
        {"much too long",
         [](const std::string& path, const std::string& token) {
             // Three tokens make 192 characters. The message gives a bound here instead of a
             // count, unlike the cases that are off by one.
             Put(path, token + token + token, 0600);
         },
         "longer than"},
        {"uppercase",
         [](const std::string& path, const std::string& token) {
             Put(path, "ABCDEF" + token.substr(6), 0600);
         },
         "not a lowercase hex digit"},
        {"not hex",
         [](const std::string& path, const std::string& token) {
             Put(path, token.substr(0, 63) + "g", 0600);
         },
         "not a lowercase hex digit"},
        {"CR LF",
         [](const std::string& path, const std::string& token) { Put(path, token + "\r\n", 0600); },
         "holds 65 characters"},
    };
    int n = 0;
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a name of its own, so nothing a former case left behind can affect it.
        const std::string path = At("token" + std::to_string(n++));
        c.make(path, secret);
        const std::string message = Refusal([&] { ReadTokenFile(path); });
        EXPECT_NE(message.find(c.reason), std::string::npos) << message;
        EXPECT_NE(message.find(path), std::string::npos) << message;
        // No part of the token may show in the message. The slice starts at 1, so it also lies
        // within the file whose first digit was dropped.
        EXPECT_EQ(message.find(secret.substr(1, 16)), std::string::npos) << message;
    }
}

TEST_F(TokenFile, RefusesAFileOfAnotherUser) {
    // Only root can give the file to another user. Root can also open any file, so the refusal
    // below has to come from the check of the owner and not from a failed open.
    if (::geteuid() != 0) GTEST_SKIP() << "giving a file away needs root";
    WriteTokenFile(At("token"), kToken);
    ASSERT_EQ(::chown(At("token").c_str(), 65534, 65534), 0);
    const std::string message = Refusal([&] { ReadTokenFile(At("token")); });
    EXPECT_NE(message.find("is owned by user 65534"), std::string::npos) << message;
    EXPECT_EQ(message.find(kToken.substr(0, 16)), std::string::npos);
}

struct CompareCase {
    const char* name;
    std::string presented;
    bool equal;
};

TEST(Token, ComparesOnlyWholeEqualTokens) {
    const std::string token = GenerateToken();
    std::string one_bit = token;
    // Flips the lowest bit of one character and keeps the length. The result need not be a hex
    // digit: 'b' becomes 'c', but 'a' becomes a backquote.
    one_bit[40] = static_cast<char>(one_bit[40] ^ 1);
    std::string first_bit = token;
    first_bit[0] = static_cast<char>(first_bit[0] ^ 1);
    const std::vector<CompareCase> cases = {
        {"equal", token, true},
        {"one bit in the middle", one_bit, false},
        {"one bit at the start", first_bit, false},
        {"shorter", token.substr(0, 63), false},
        {"longer", token + "0", false},
        {"twice", token + token, false},
        {"empty", "", false},
    };
    for (const CompareCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Compared both ways round, since a comparison that went by the length of one side only
        // would take a prefix for the whole in one of the two orders.
        EXPECT_EQ(TokensEqual(c.presented, token), c.equal);
        EXPECT_EQ(TokensEqual(token, c.presented), c.equal);
        EXPECT_EQ(CheckToken(c.presented, token), c.equal);
    }
}

TEST(Token, CheckRefusesEverythingWhenTheExpectedTokenIsMalformed) {
    const std::string upper(kTokenDigits, 'A');
    // Two empty texts are the same and still do not count as equal tokens, so an expected token
    // that was never set cannot be matched by presenting nothing.
    EXPECT_FALSE(TokensEqual("", ""));
    EXPECT_FALSE(CheckToken("", ""));
    // Both sides agree here, and in the next line with 63 digits, yet the check refuses them for
    // their form. The last line shows that a well-formed pair passes.
    EXPECT_FALSE(CheckToken(upper, upper));
    EXPECT_FALSE(CheckToken(kToken.substr(1), kToken.substr(1)));
    EXPECT_TRUE(CheckToken(kToken, kToken));
}

// --- access files and certificates --------------------------------------------------------

using AccessFiles = Folder;

TEST_F(AccessFiles, ReadBackWhatIsWrittenInTheDocumentedForm) {
    const ServerCertificate certificate = ServerCertificate::Generate();
    const AccessFile access{GenerateToken(), certificate.GetFingerprint()};
    WriteAccessFile(At("access"), access);
    EXPECT_EQ(ModeOf(At("access")), 0600u);
    // The exact text is the file format: two lines in this order, each a keyword, one space and
    // the value.
    EXPECT_EQ(Slurp(At("access")),
              "token " + access.token + "\nfingerprint " + access.fingerprint.Text() + "\n");
    const AccessFile read = ReadAccessFile(At("access"));
    EXPECT_EQ(read.token, access.token);
    EXPECT_EQ(read.fingerprint, access.fingerprint);
    ::chmod(At("access").c_str(), 0604);
    // The file holds the token, so it falls under the same rule as a token file: a mode that lets
    // others read it is refused.
    EXPECT_NE(Refusal([&] { ReadAccessFile(At("access")); }).find("has mode 0604"),
              std::string::npos);
}

TEST(AccessFileText, RefusesAnythingButItsTwoLinesWithoutShowingTheToken) {
    const std::string token = GenerateToken();
    const std::string fingerprint = "fingerprint sha256:" + std::string(64, '0');
    // An empty reason marks a text that must be accepted; the first two show that the final
    // newline may be left out. The others change one thing each and expect the number of the wrong
    // line or the count of characters: 62 with two digits cut off, 65 with a CR left at the end.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"token " + token + "\n" + fingerprint, ""},
        {"token " + token + "\n" + fingerprint + "\n", ""},
        {"token " + token + "\n", "line 2: expected \"fingerprint sha256:"},
        {fingerprint + "\ntoken " + token + "\n", "line 1: expected \"token "},
        {"token  " + token + "\n" + fingerprint + "\n", "line 1: not a token"},
        {"token " + token.substr(2) + "\n" + fingerprint + "\n", "holds 62 characters"},
        {"token " + token + "\r\n" + fingerprint + "\n", "holds 65 characters"},
        {"token " + token + "\n" + fingerprint + "0\n", "line 2: not a fingerprint"},
        {"token " + token + "\nfingerprint sha1:" + std::string(64, '0'), "not a fingerprint"},
        {"token " + token + "\n" + fingerprint + "\n\n", "more than the two lines"},
        {"", "line 1: expected"},
    };
    for (const auto& [text, reason] : cases) {
        SCOPED_TRACE(text);
        // The capture gives the structured binding a new name, since C++17 does not let a lambda
        // capture one directly.
        const std::string message = Refusal([&text = text] { ParseAccessFile(text, "access"); });
        if (reason.empty()) {
            EXPECT_EQ(message, "");
            EXPECT_EQ(ParseAccessFile(text, "access").token, token);
        } else {
            // rfind from position 0 finds only a match at the very start, so the message has to
            // begin with the name given for the source.
            EXPECT_EQ(message.rfind("access: ", 0), 0u) << message;
            EXPECT_NE(message.find(reason), std::string::npos) << message;
            // The slice starts at 4, so it is also part of the token that lost its first two
            // digits.
            EXPECT_EQ(message.find(token.substr(4, 16)), std::string::npos) << message;
        }
    }
}

TEST(Certificate, IsAFreshSelfSignedP256CertificateForOrvexValidForDays) {
    const ServerCertificate a = ServerCertificate::Generate();
    const ServerCertificate b = ServerCertificate::Generate();
    X509* x = a.Certificate();
    char name[64] = {};
    X509_NAME_get_text_by_NID(X509_get_subject_name(x), NID_commonName, name, sizeof name);
    EXPECT_STREQ(name, "orvex");
    // Same subject and issuer, and below a signature that its own key verifies: together they make
    // the certificate self-signed.
    EXPECT_EQ(X509_NAME_cmp(X509_get_subject_name(x), X509_get_issuer_name(x)), 0);
    // Compared with 1 because OpenSSL gives 0 for a wrong signature and a negative number for an
    // error.
    EXPECT_EQ(X509_verify(x, a.Key()), 1);
    EXPECT_EQ(EVP_PKEY_get_base_id(a.Key()), EVP_PKEY_EC);
    EXPECT_EQ(EVP_PKEY_get_bits(a.Key()), 256);
    time_t now = ::time(nullptr);
    time_t soon = now + 2 * 86400;
    time_t later = now + 4 * 86400;
    // X509_cmp_time gives 0 only on an error, so the strict comparisons rule that out too. The
    // certificate must already be valid, and must end more than two but less than four days from
    // now.
    EXPECT_LT(X509_cmp_time(X509_get0_notBefore(x), &now), 0);
    EXPECT_GT(X509_cmp_time(X509_get0_notAfter(x), &soon), 0);
    EXPECT_LT(X509_cmp_time(X509_get0_notAfter(x), &later), 0);
    // Two certificates made one after the other differ, so neither is a fixed one.
    EXPECT_NE(a.GetFingerprint(), b.GetFingerprint());
    EXPECT_EQ(Fingerprint::Parse(a.GetFingerprint().Text(), "t"), a.GetFingerprint());
}

TEST(Certificate, FingerprintTextIsRefusedUnlessSha256AndLowercaseHex) {
    const std::string digits(64, 'e');
    // The texts are, in order: a digit short, a digit long, the prefix in capitals, the digits in
    // capitals, no prefix, and the prefix alone.
    for (const std::string& text :
         {"sha256:" + digits.substr(1), "sha256:" + digits + "0", "SHA256:" + digits,
          "sha256:" + std::string(64, 'E'), digits, std::string("sha256:")}) {
        SCOPED_TRACE(text);
        EXPECT_NE(
            Refusal([&] { Fingerprint::Parse(text, "here"); }).find("here: not a fingerprint"),
            std::string::npos);
    }
}

using CertificateFiles = Folder;

TEST_F(CertificateFiles, AreTakenWhenTheKeyIsOwnerOnlyAndBelongsToTheCertificate) {
    const ServerCertificate made = ServerCertificate::Generate();
    const auto write_key = [&](const std::string& path, EVP_PKEY* key) {
        FILE* f = std::fopen(path.c_str(), "w");
        ASSERT_NE(f, nullptr);
        // The mode is narrowed while the file is still empty, so the key is never in a file that
        // others can read. The key is written without a passphrase.
        ASSERT_EQ(::fchmod(::fileno(f), 0600), 0);
        PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr);
        // Closing flushes the key to disk, which has to happen before FromFiles reads it.
        std::fclose(f);
    };
    // The certificate may be readable by all, as it is sent to each client anyway. The rule about
    // the mode is for the key.
    Put(At("cert.pem"), made.CertificatePem(), 0644);
    write_key(At("key.pem"), made.Key());
    EXPECT_EQ(ServerCertificate::FromFiles(At("cert.pem"), At("key.pem")).GetFingerprint(),
              made.GetFingerprint());

    // The unnamed certificate lives until the end of this statement, so its key is still valid
    // while it is written. The file is a good key with the right mode, which leaves only the
    // mismatch to refuse.
    write_key(At("other.pem"), ServerCertificate::Generate().Key());
    EXPECT_NE(Refusal([&] {
                  ServerCertificate::FromFiles(At("cert.pem"), At("other.pem"));
              }).find("does not belong to the certificate"),
              std::string::npos);
    ::chmod(At("key.pem").c_str(), 0644);
    // The key does belong to the certificate here, so the mode is the only reason left.
    EXPECT_NE(Refusal([&] {
                  ServerCertificate::FromFiles(At("cert.pem"), At("key.pem"));
              }).find("key file has mode 0644"),
              std::string::npos);
    Put(At("bad.pem"), "not a certificate", 0644);
    EXPECT_NE(Refusal([&] {
                  ServerCertificate::FromFiles(At("bad.pem"), At("other.pem"));
              }).find("holds no PEM certificate"),
              std::string::npos);
}

// --- TLS over loopback --------------------------------------------------------------------

// What each end saw of one connection.
struct Outcome {
    // Stays empty as long as that end has nothing to report, for example when the connection is
    // dropped under it.
    std::string server;
    std::string client;
};

// One server connection: the handshake, the token line, then "ok" and one echoed line.
class EchoServer : public std::enable_shared_from_this<EchoServer> {
  public:
    // The peer's address is read before the socket is moved into the stream, which the order of
    // the members ensures. The limit and the outcome are held by reference and must outlive the
    // connection.
    EchoServer(tcp::socket socket, ssl::context& context, FailureLimit& limit, std::string& outcome)
        : peer_(socket.remote_endpoint().address()),
          stream_(std::move(socket), context),
          limit_(limit),
          outcome_(outcome) {}

    void Start() {
        // Asked first, so a refused peer never gets as far as TLS. No handler is queued on this
        // path, so the last pointer to the server goes away after it and the socket closes.
        if (!limit_.Admits(peer_)) {
            outcome_ = "refused before the handshake";
            return;
        }
        // Each handler holds a shared pointer to the server, which keeps it alive from step to
        // step. When a step queues nothing more, the object goes and its connection with it.
        stream_.async_handshake(ssl::stream_base::server, [self = shared_from_this()](auto ec) {
            if (ec) {
                self->outcome_ = DescribeHandshakeFailure(self->stream_.native_handle(), ec);
                return;
            }
            self->ReadToken();
        });
    }

  private:
    void ReadToken() {
        asio::async_read_until(stream_, asio::dynamic_buffer(line_), '\n',
                               [self = shared_from_this()](auto ec, std::size_t size) {
                                   if (ec)
                                       return void(self->outcome_ = "no token: " + ec.message());
                                   // The size runs up to and including the newline, while the read
                                   // may have taken more than that. With a 64-digit token it is
                                   // 65, so 64 characters are the token, and what is erased leaves
                                   // a "hello" that came along for Echo.
                                   const std::string token = self->line_.substr(0, size - 1);
                                   self->line_.erase(0, size);
                                   // Does two things: it compares the token and counts a failure
                                   // against the peer, which a later connection then meets in
                                   // Start.
                                   if (!self->limit_.Check(self->peer_, token, kToken)) {
                                       self->outcome_ = "bad token";
                                       return;
                                   }
                                   self->Reply("ok\n", [self] { self->Echo(); });
                               });
    }

    void Echo() {
        // Completes without another read if the line already came in together with the token.
        asio::async_read_until(stream_, asio::dynamic_buffer(line_), '\n',
                               [self = shared_from_this()](auto ec, std::size_t) {
                                   if (ec) return void(self->outcome_ = "no line");
                                   self->Reply(self->line_, [self] { self->outcome_ = "served"; });
                               });
    }

    void Reply(std::string text, std::function<void()> next) {
        // The text is kept in a member because the write goes on after this function has returned.
        // One member is enough, as the next reply starts only once the last is written.
        reply_ = std::move(text);
        asio::async_write(stream_, asio::buffer(reply_),
                          [self = shared_from_this(), next](auto ec, std::size_t) {
                              // A failed write ends the chain without a report, so the outcome
                              // keeps what it had.
                              if (!ec) next();
                          });
    }

    asio::ip::address peer_;
    ssl::stream<tcp::socket> stream_;
    FailureLimit& limit_;
    std::string& outcome_;
    std::string line_;
    std::string reply_;
};

// A TLS client: handshake, the token, then one line echoed back.
class EchoClient : public std::enable_shared_from_this<EchoClient> {
  public:
    EchoClient(asio::io_context& io, ssl::context& context, std::string token, std::string& out)
        : stream_(io, context), token_(std::move(token)), outcome_(out) {}

    void Start(const tcp::endpoint& server) {
        stream_.next_layer().async_connect(server, [self = shared_from_this()](auto ec) {
            if (ec) return void(self->outcome_ = "no connection");
            self->stream_.async_handshake(ssl::stream_base::client, [self](auto hec) {
                if (hec) {
                    self->outcome_ = DescribeHandshakeFailure(self->stream_.native_handle(), hec);
                    return;
                }
                // The line is sent along with the token, without waiting for the "ok", so the
                // server has to cope with both in one read.
                self->Send(self->token_ + "\nhello\n");
            });
        });
    }

  private:
    void Send(std::string text) {
        // Kept in a member for the same reason as the server's reply: the write needs it after
        // this function has returned.
        text_ = std::move(text);
        asio::async_write(stream_, asio::buffer(text_),
                          [self = shared_from_this()](auto ec, std::size_t) {
                              if (ec) return void(self->outcome_ = "send failed");
                              self->Receive();
                          });
    }

    void Receive() {
        // Without a completion condition the read goes on until the stream ends, so it always
        // finishes with an error, which is ignored. It is the server closing the connection that
        // ends it. A server that closes without a word gives an empty text between the quotes.
        asio::async_read(stream_, asio::dynamic_buffer(reply_),
                         [self = shared_from_this()](auto, std::size_t) {
                             self->outcome_ = "received \"" + self->reply_ + "\"";
                         });
    }

    ssl::stream<tcp::socket> stream_;
    std::string token_;
    std::string text_;
    std::string reply_;
    std::string& outcome_;
};

class Loopback : public ::testing::Test {
  protected:
    // Made once for the whole suite; the tests only read it. A test that needs a different
    // certificate makes its own.
    static void SetUpTestSuite() {
        server_certificate_ = std::make_unique<ServerCertificate>(ServerCertificate::Generate());
    }
    static void TearDownTestSuite() { server_certificate_.reset(); }

    // Serves one connection from `start_client`, within a bound that turns a hang into a
    // failure.
    Outcome Exchange(const std::function<void(asio::io_context&, const tcp::endpoint&,
                                              std::string&)>& start_client) {
        // Declared first and so destroyed last, because the acceptor needs its I/O context for as
        // long as it exists.
        asio::io_context io;
        ssl::context context = ServerContext(*server_certificate_);
        tcp::acceptor acceptor = Listen(io, ParseHostPort("0"));
        Outcome outcome;
        // Accepts a single time. Once that connection is over, no work is left and the context
        // stops by itself.
        acceptor.async_accept([&](auto ec, tcp::socket socket) {
            if (ec) return void(outcome.server = "no accept");
            std::make_shared<EchoServer>(std::move(socket), context, *limit_, outcome.server)
                ->Start();
        });
        start_client(io, acceptor.local_endpoint(), outcome.client);
        io.run_for(std::chrono::seconds(20));
        // run_for returns either because the work ran out or because the time did. The context
        // counts as stopped only in the first case, so this tells a finished exchange from a hang.
        EXPECT_TRUE(io.stopped()) << "the exchange did not end";
        return outcome;
    }

    Outcome TlsExchange(ssl::context& client_context, const std::string& token) {
        return Exchange([&](asio::io_context& io, const tcp::endpoint& at, std::string& out) {
            // Nothing here keeps the client; it lives on through the handlers it queues, as the
            // server does.
            std::make_shared<EchoClient>(io, client_context, token, out)->Start(at);
        });
    }

    static inline std::unique_ptr<ServerCertificate> server_certificate_;
    // Held by pointer so that a test can put in another policy. It lasts for the whole test, so
    // failures carry over from one exchange to the next.
    std::unique_ptr<FailureLimit> limit_ = std::make_unique<FailureLimit>();
};

TEST_F(Loopback, PinnedCertificateAndRightTokenAreServed) {
    ssl::context client = ClientContext(server_certificate_->GetFingerprint());
    const Outcome outcome = TlsExchange(client, kToken);
    EXPECT_EQ(outcome.server, "served");
    // The server's "ok" line, then the client's own line echoed.
    EXPECT_EQ(outcome.client, "received \"ok\nhello\n\"");
}

TEST_F(Loopback, AnotherCertificateIsRefusedByTheClient) {
    // The client pins a certificate that the server does not hold. Under TLS 1.3 the server's
    // handshake is complete only with the client's last message, so the refusal fails it at both
    // ends.
    ssl::context client = ClientContext(ServerCertificate::Generate().GetFingerprint());
    const Outcome outcome = TlsExchange(client, kToken);
    EXPECT_NE(outcome.client.find("not the one pinned"), std::string::npos) << outcome.client;
    EXPECT_NE(outcome.server.find("TLS handshake failed"), std::string::npos) << outcome.server;
}

TEST_F(Loopback, ClientsBelowTls13AreRefused) {
    ssl::context client = ClientContext(server_certificate_->GetFingerprint());
    // Minimum and maximum together make the client offer TLS 1.2 only. The certificate and the
    // token are the right ones, so the version is the sole reason for the failure.
    SSL_CTX_set_min_proto_version(client.native_handle(), TLS1_2_VERSION);
    SSL_CTX_set_max_proto_version(client.native_handle(), TLS1_2_VERSION);
    const Outcome outcome = TlsExchange(client, kToken);
    EXPECT_NE(outcome.server.find("TLS handshake failed"), std::string::npos) << outcome.server;
    EXPECT_NE(outcome.client.find("TLS handshake failed"), std::string::npos) << outcome.client;
}

TEST_F(Loopback, PlainTcpGarbageIsRefused) {
    // The right token is in there, in plain text, and gains nothing outside TLS.
    const std::string garbage = "GET / HTTP/1.0\r\n" + kToken + "\r\n\r\n";
    // The socket closes after its bytes are sent, while its I/O context still runs: the server
    // reads the garbage, then the end of the stream.
    const Outcome outcome =
        Exchange([&](asio::io_context& io, const tcp::endpoint& at, std::string& out) {
            tcp::socket plain(io);
            // Blocking calls work here although the context does not run yet: the acceptor is
            // already listening, so the kernel completes the connection and keeps the bytes until
            // the server reads them.
            asio::connect(plain, std::vector<tcp::endpoint>{at});
            asio::write(plain, asio::buffer(garbage));
            plain.shutdown(tcp::socket::shutdown_send);
            out = "sent";
        });
    EXPECT_NE(outcome.server.find("TLS handshake failed"), std::string::npos) << outcome.server;
}

TEST_F(Loopback, AWrongTokenIsRefusedAndTheLimitThenRefusesThePeer) {
    // With one failure allowed, a single wrong token is enough for the peer to be refused.
    limit_ = std::make_unique<FailureLimit>(FailurePolicy{.failures = 1});
    ssl::context client = ClientContext(server_certificate_->GetFingerprint());
    std::string wrong = kToken;
    // Still well formed and of full length; only the last digit differs, so the comparison has to
    // reach the end.
    wrong.back() = 'b';
    Outcome outcome = TlsExchange(client, wrong);
    EXPECT_EQ(outcome.server, "bad token");
    EXPECT_EQ(outcome.client.find("ok"), std::string::npos) << outcome.client;
    // The right token this time, but from the same loopback address and against the same limit, so
    // the connection is refused before the token is read.
    outcome = TlsExchange(client, kToken);
    EXPECT_EQ(outcome.server, "refused before the handshake");
    // How a dropped connection shows at the client can vary, so only the missing "ok" is checked.
    EXPECT_EQ(outcome.client.find("ok"), std::string::npos) << outcome.client;
}

// --- listen addresses ---------------------------------------------------------------------

TEST(HostPortText, ReadsHostsAndPorts) {
    const std::vector<std::pair<std::string, HostPort>> cases = {
        {"8443", {"127.0.0.1", 8443}},
        {"0", {"127.0.0.1", 0}},
        {"127.0.0.1:80", {"127.0.0.1", 80}},
        {"0.0.0.0:443", {"0.0.0.0", 443}},
        {"[::1]:8443", {"::1", 8443}},
        {"[::]:1", {"::", 1}},
        {"[2001:db8::7]:65535", {"2001:db8::7", 65535}},
        {"localhost:9000", {"localhost", 9000}},
        {"orvex-1.Example.org:8443", {"orvex-1.Example.org", 8443}},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        const HostPort parsed = ParseHostPort(text);
        EXPECT_EQ(parsed, expected);
        // Turned into text and read again, it must come out the same: "::1" with 8443 has to get
        // its brackets back on the way.
        EXPECT_EQ(ParseHostPort(HostPortText(parsed)), parsed);
    }
}

TEST(HostPortText, RefusesMalformedAddresses) {
    // The reasons show the order of the checks. A text of digits alone is a port, so "99999" is
    // out of range, while " 80" has a space and is a host without a port. A host of digits and
    // dots is judged as an IPv4 address, never as a name. The 300 letters also exceed the 63 of a
    // label, but the total length is reported.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "empty"},
        {":8443", "the host is missing"},
        {"orvex", "the port is missing"},
        {"orvex:", "the port is missing"},
        {"::1:80", "must be in brackets"},
        {"[::1]", "the port is missing"},
        {"[::1]80", "the port is missing"},
        {"[::1:80", "not closed"},
        {"[]:80", "not an IPv6 address"},
        {"[127.0.0.1]:80", "not an IPv6 address"},
        {"[::g]:80", "not an IPv6 address"},
        {"1.2.3:80", "not a valid IPv4 address"},
        {"256.0.0.1:80", "not a valid IPv4 address"},
        {"orvex:65536", "from 0 to 65535"},
        {"orvex:123456", "from 0 to 65535"},
        {"orvex:-1", "from 0 to 65535"},
        {"orvex:+80", "from 0 to 65535"},
        {"orvex:8o", "from 0 to 65535"},
        {"99999", "from 0 to 65535"},
        {" 80", "the port is missing"},
        {" orvex:80", "neither an IP address nor a host name"},
        {"1.2.3.4.5:80", "not a valid IPv4 address"},
        {"01.2.3.4:80", "not a valid IPv4 address"},
        {"orvex :80", "neither an IP address nor a host name"},
        {"or_vex:80", "neither an IP address nor a host name"},
        {"-orvex:80", "neither an IP address nor a host name"},
        {"a..b:80", "empty label"},
        {"orvex.:80", "empty label"},
        {std::string(64, 'a') + ":80", "longer than 63"},
        {std::string(300, 'a') + ":80", "longer than 253"},
    };
    for (const auto& [text, reason] : cases) {
        SCOPED_TRACE(text);
        const std::string message = Refusal([&text = text] { ParseHostPort(text); });
        EXPECT_NE(message.find(reason), std::string::npos) << message;
    }
}

TEST(Listen, BindsTheAddressGivenAndRefusesOneNotOfThisHost) {
    asio::io_context io;
    const tcp::acceptor acceptor = Listen(io, ParseHostPort("0"));
    EXPECT_TRUE(acceptor.local_endpoint().address().is_loopback());
    EXPECT_NE(acceptor.local_endpoint().port(), 0);
    // An address from a range reserved for documentation, which no interface should have, so
    // binding fails. Port 0 rules out a port in use as the cause.
    const std::string message = Refusal([&] { Listen(io, ParseHostPort("192.0.2.1:0")); });
    EXPECT_NE(message.find("cannot listen on 192.0.2.1:0"), std::string::npos) << message;
}

// --- the failure limit --------------------------------------------------------------------

class Limit : public ::testing::Test {
  protected:
    // The time the limit sees. It moves only when a test adds to it, so a minute passes at once;
    // it stands before limit_, whose clock reads it through this.
    FailureLimit::Clock::time_point now_{};
    FailureLimit limit_{FailurePolicy{}, [this] { return now_; }};
    const asio::ip::address a_ = asio::ip::make_address("192.0.2.1");
    const asio::ip::address b_ = asio::ip::make_address("192.0.2.2");

    // Records failures directly, without presenting a token, all at the same moment of the test's
    // clock.
    void Fail(const asio::ip::address& peer, int times) {
        for (int i = 0; i < times; ++i) limit_.RecordFailure(peer);
    }
};

TEST_F(Limit, RefusesAPeerForAMinuteAfterFiveFailuresWithinAMinute) {
    using std::chrono::seconds;
    // Four failures are still allowed and the fifth brings the refusal. The other peer is counted
    // separately and stays admitted.
    Fail(a_, 4);
    EXPECT_TRUE(limit_.Admits(a_));
    Fail(a_, 1);
    EXPECT_FALSE(limit_.Admits(a_));
    EXPECT_FALSE(limit_.Check(a_, kToken, kToken));  // even with the right token
    EXPECT_TRUE(limit_.Admits(b_));
    now_ += seconds(59);
    EXPECT_FALSE(limit_.Admits(a_));
    // Exactly 60 seconds after the fifth failure the peer is admitted again, while at 59 it was
    // not.
    now_ += seconds(1);
    EXPECT_TRUE(limit_.Admits(a_));
    Fail(a_, 4);  // the count starts again
    EXPECT_TRUE(limit_.Admits(a_));
}

TEST_F(Limit, ForgetsFailuresOlderThanTheWindowAndAfterAGoodToken) {
    using std::chrono::seconds;
    // The failures fall at 0, 15, 30 and so on up to 105 seconds. Any stretch shorter than a
    // minute holds at most four of them, such as those at 15, 30, 45 and 60.
    for (int i = 0; i < 8; ++i) {
        Fail(a_, 1);
        now_ += seconds(15);  // never five within a minute
    }
    EXPECT_TRUE(limit_.Admits(a_));
    Fail(b_, 4);
    // The good token wipes out the four failures before it. The wrong one that follows then counts
    // as the first; without the reset it would be the fifth, and the peer would be refused.
    EXPECT_TRUE(limit_.Check(b_, kToken, kToken));
    EXPECT_FALSE(limit_.Check(b_, "", kToken));
    EXPECT_TRUE(limit_.Admits(b_));
}

TEST_F(Limit, CountsAnIpv6NetworkAsOnePeerAndMappedIpv4AsIpv4) {
    // These two addresses and the ::9 asked about share their first four groups and count as one
    // peer, so 3 + 2 failures reach the limit for all of them. The address in the line after
    // differs in the fourth group and is another peer.
    Fail(asio::ip::make_address("2001:db8::1"), 3);
    Fail(asio::ip::make_address("2001:db8::ffff:2"), 2);
    EXPECT_FALSE(limit_.Admits(asio::ip::make_address("2001:db8::9")));
    EXPECT_TRUE(limit_.Admits(asio::ip::make_address("2001:db8:0:1::1")));
    // This is the IPv4 address of b_ written in IPv6 form, so its failures count against b_
    // itself.
    Fail(asio::ip::make_address("::ffff:192.0.2.2"), 5);
    EXPECT_FALSE(limit_.Admits(b_));
}

TEST(FailureLimitBound, KeepsRefusingWhileManyNewPeersFail) {
    // Room for three peers, and two failures bring a refusal. No clock is given, so this limit
    // does not run on the test's own time.
    FailureLimit limit(FailurePolicy{.failures = 2, .max_peers = 3});
    const auto refused = asio::ip::make_address("192.0.2.1");
    limit.RecordFailure(refused);
    limit.RecordFailure(refused);
    // 198 different addresses with one failure each, far more than the three there is room for.
    // None of them may push out the peer that is being refused, or it could free itself by having
    // others fail.
    for (int i = 2; i < 200; ++i) {
        limit.RecordFailure(asio::ip::make_address("198.51.100." + std::to_string(i % 250)));
    }
    EXPECT_FALSE(limit.Admits(refused));
}

}  // namespace
}  // namespace remoting::tls
