// Clients of other machines: an application served over TLS with the access file, refusals of
// tokens, certificates and bytes that are not TLS, and file paths confined to the data folder.
#include "remoting/network.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <filesystem>
#include <fstream>

#include "remoting/errors.h"
#include "remoting_fixture.h"
#include "tls/access_file.h"
#include "tls/certificate.h"
#include "tls/contexts.h"
#include "tls/token.h"
#include "transport/asio.h"
// (after Asio itself)
#include <boost/asio/ssl.hpp>

#include "wire/handshake.h"
#include "wire/limits.h"

namespace {

using automation::ObjectRef;
using boost::asio::ip::tcp;
using remoting_test::Execute;
using remoting_test::Served;
using remoting_test::TempFolder;
using ::testing::HasSubstr;

// Gives each test a fresh application that can be reached in two ways at once: through the local
// socket of served_ and through a TLS listener on loopback. A test attaches with the listener's
// own access file, with an altered copy of it, or goes below the client library and writes to the
// socket by hand. It then checks the error, the answer or the files that result. Comparing the two
// ways in shows what applies to network clients alone.
constexpr auto kBound = std::chrono::seconds(10);

// Reads on a socket end within kBound, so that a server that never answers fails the test.
void BoundReads(tcp::socket& socket) {
    // The count goes straight into the seconds field, giving {10, 0}. A kBound in milliseconds
    // would therefore be read as thousands of seconds.
    const timeval within{static_cast<time_t>(kBound.count()), 0};
    setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &within, sizeof within);
}

// The application served at a local socket and, confined to its data folder, on loopback.
class Network : public ::testing::Test {
  protected:
    // The order matters. The folder exists before the application is pointed at it, and
    // confined_to is read back from the application, so both use the same form of the path. Port 0
    // lets the system pick a free port, so the real address must be asked of the listener
    // afterwards.
    Network() : served_(app_) {
        std::filesystem::create_directory(data_);
        automation::PutProperty(app_, "DataFolder", automation::Variant(data_));
        remoting::NetworkOptions options;
        options.listen = "127.0.0.1:0";
        options.access_file = files_ / "app.access";
        options.confined_to = automation::GetProperty(app_, "DataFolder").ToText();
        listener_.emplace(served_.Server(), options);
    }
    ~Network() override {
        // Stops the server while the listener built on it still exists.
        served_.Server().Stop();
        listener_.reset();
    }

    std::string Address() const { return "orvex://" + listener_->Address(); }
    uint16_t Port() const {
        const std::string& address = listener_->Address();
        return static_cast<uint16_t>(std::stoi(address.substr(address.rfind(':') + 1)));
    }
    // Reads the file anew at each call, so a test can change its copy without affecting later
    // ones.
    remoting::tls::AccessFile Access() const {
        return remoting::tls::ReadAccessFile(listener_->AccessFile());
    }
    ObjectRef Attach(const std::string& access_file) const {
        automation::GetObjectOptions options;
        options.access_file = access_file;
        return automation::GetObject(Address(), options);
    }
    ObjectRef Attach() const { return Attach(listener_->AccessFile()); }
    // The error GetObject raises with this access file.
    std::pair<int32_t, std::string> RefusalWith(const remoting::tls::AccessFile& access,
                                                const std::string& name) const {
        // The name must differ from "app.access", or the listener's own file would be overwritten
        // and later attaches would use the altered data.
        const std::string path = files_ / name;
        remoting::tls::WriteAccessFile(path, access);
        try {
            Attach(path);
        } catch (const automation::Error& e) {
            return {e.Number(), e.Description()};
        }
        // Reached when nothing was thrown. The made-up pair makes the caller's comparison with
        // kConnectFailed fail with a readable text.
        return {0, "attached"};
    }
    // The server's answer to a hello with this token, over TLS pinning its certificate.
    remoting::wire::Answer AnswerTo(const std::string& token) const {
        // Goes through TLS and the hello by hand, because GetObject would turn the answer into an
        // error and hide its status and exact reason. The calls on the stream block, so io is
        // never run.
        boost::asio::io_context io;
        boost::asio::ssl::context context = remoting::tls::ClientContext(Access().fingerprint);
        boost::asio::ssl::stream<tcp::socket> stream(io, context);
        stream.lowest_layer().connect({boost::asio::ip::make_address("127.0.0.1"), Port()});
        BoundReads(stream.next_layer());
        stream.handshake(boost::asio::ssl::stream_base::client);
        boost::asio::write(stream, boost::asio::buffer(remoting::wire::EncodeHello(
                                       {remoting::wire::kProtocolVersion, token})));
        std::vector<uint8_t> got;
        // An answer may arrive in pieces, so the bytes gathered so far are parsed again after each
        // read. If the connection ends before the answer is whole, read_some throws and the test
        // fails.
        for (;;) {
            std::size_t consumed = 0;
            if (auto answer = remoting::wire::ParseAnswer(got, consumed)) return *answer;
            uint8_t byte[256];
            const std::size_t n = stream.read_some(boost::asio::buffer(byte));
            got.insert(got.end(), byte, byte + n);
        }
    }

    // The members depend on this order: data_ is a path inside files_, served_ is built from app_,
    // and the listener from served_. Destruction runs the other way, so the folder goes last.
    TempFolder files_;
    std::string data_ = files_ / "data";
    ObjectRef app_ = orvex::CreateApplication();
    Served served_;
    std::optional<remoting::NetworkListener> listener_;
};

TEST_F(Network, AClientWithTheAccessFileRunsCommands) {
    EXPECT_THAT(listener_->Address(), testing::StartsWith("127.0.0.1:"));
    // Equality with mode 0600 also fails on any extra permission, not just on a missing one.
    EXPECT_EQ(std::filesystem::status(listener_->AccessFile()).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    const ObjectRef remote = Attach();
    EXPECT_TRUE(remoting::IsRemote(remote));
    Execute(remote, "New / */Satellite Sat1");
    // Asked over the local socket, so the satellite made over TLS must have reached the same
    // application.
    EXPECT_THAT(Execute(served_.Attach(), "AllInstanceNames /"),
                testing::ElementsAre("/Scenario/Scenario1/Satellite/Sat1"));
    // The access file may come from the environment instead.
    setenv("ORVEX_ACCESS_FILE", listener_->AccessFile().c_str(), 1);
    EXPECT_NO_THROW(automation::GetObject(Address()));
    // Environment variables belong to the whole process. Left set, this one would supply the file
    // to the next attempt, which must fail for want of it.
    unsetenv("ORVEX_ACCESS_FILE");
    try {
        automation::GetObject(Address());
        ADD_FAILURE() << "attached without an access file";
    } catch (const automation::Error& e) {
        EXPECT_EQ(e.Number(), remoting::kConnectFailed);
        EXPECT_THAT(e.Description(), HasSubstr("access file"));
    }
}

TEST_F(Network, BadTokensAreRefusedWithoutTellingThemAndTheServerGoesOn) {
    const remoting::tls::AccessFile good = Access();
    // The fingerprint is the right one, so TLS succeeds and the token is the sole cause of the
    // refusal.
    const auto wrong = RefusalWith({remoting::tls::GenerateToken(), good.fingerprint}, "wrong");
    EXPECT_EQ(wrong.first, remoting::kConnectFailed);
    EXPECT_THAT(wrong.second, HasSubstr("the access token is not accepted"));
    // An empty token has a reason of its own. One that lacks just its first character gets the
    // same reason as a random one, so the answer does not tell how near it came.
    const struct {
        std::string token;
        const char* reason;
    } raw[] = {{"", "an access token is required"},
               {good.token.substr(1), "the access token is not accepted"}};
    for (const auto& r : raw) {
        const remoting::wire::Answer answer = AnswerTo(r.token);
        EXPECT_EQ(answer.status, remoting::wire::HandshakeStatus::Refused) << r.reason;
        // Compares the whole text, so a reason that also quoted the token would fail.
        EXPECT_EQ(answer.reason, r.reason);
    }
    // The same hand-made hello is accepted with the good token, which shows that the refusals
    // above came from the tokens.
    EXPECT_EQ(AnswerTo(good.token).status, remoting::wire::HandshakeStatus::Accepted);
    EXPECT_NO_THROW(Execute(Attach(), "GetEpoch *"));
}

TEST_F(Network, AClientPinningAnotherCertificateRefusesTheServer) {
    // The token is valid here and the fingerprint belongs to a certificate generated on the spot,
    // so the client has to turn the server down.
    const auto refusal = RefusalWith(
        {Access().token, remoting::tls::ServerCertificate::Generate().GetFingerprint()}, "other");
    EXPECT_EQ(refusal.first, remoting::kConnectFailed);
    EXPECT_THAT(refusal.second, HasSubstr("not the one pinned"));
}

TEST_F(Network, BytesThatAreNotTlsAreRefusedAndTheServerGoesOn) {
    boost::asio::io_context io;
    tcp::socket socket(io);
    socket.connect({boost::asio::ip::make_address("127.0.0.1"), Port()});
    BoundReads(socket);
    const std::string garbage = "TMRP GET / HTTP/1.0\r\n\r\n";
    boost::asio::write(socket, boost::asio::buffer(garbage));
    std::string got(4096, '\0');
    // With an error_code, read_some reports the end of the connection instead of throwing, and the
    // kind of end can be compared below.
    boost::system::error_code error;
    std::size_t total = 0;
    while (!error) total += socket.read_some(boost::asio::buffer(got.data() + total, 1), error);
    // Closed, never timed out, and no protocol answer in what came back (a TLS alert at most).
    EXPECT_EQ(error, boost::asio::error::eof);
    // Cut to the bytes received, since the rest of got is still zero filling.
    EXPECT_EQ(got.substr(0, total).find("TMRP"), std::string::npos);
    EXPECT_NO_THROW(Execute(Attach(), "GetEpoch *"));
}

TEST_F(Network, ARemoteClientsFilePathsStayInTheDataFolderALocalOnesDoNot) {
    // Makes data/out lead back to the parent folder. "out/link.sc" then looks as if it were
    // inside, without any '..', but would be written as link.sc beside the data folder.
    std::filesystem::create_directory_symlink(files_.Path(), data_ + "/out");
    const ObjectRef remote = Attach();
    const ObjectRef local = served_.Attach();
    const struct {
        std::string name;
        const char* why;
    } outside[] = {{"../x.sc", "'..'"},
                   {files_ / "abs.sc", "outside the data folder"},
                   {"out/link.sc", "through a link"}};
    for (const auto& o : outside) {
        try {
            Execute(remote, "Save / * \"" + o.name + "\"");
            ADD_FAILURE() << "saved " << o.name;
        } catch (const automation::Error& e) {
            EXPECT_THAT(e.Description(), HasSubstr(o.why)) << o.name;
        }
    }
    // The data folder lies directly in files_, so all three names would have ended up here. These
    // checks must come before the local saves below, which create two of the same files.
    EXPECT_FALSE(std::filesystem::exists(files_ / "x.sc"));
    EXPECT_FALSE(std::filesystem::exists(files_ / "abs.sc"));
    EXPECT_FALSE(std::filesystem::exists(files_ / "link.sc"));
    // A plain relative name is taken from the data folder and still works, so the confinement does
    // not block saving as such.
    EXPECT_NO_THROW(Execute(remote, "Save / * \"inside.sc\""));
    EXPECT_TRUE(std::filesystem::exists(data_ + "/inside.sc"));
    // The absolute path and the link refused above are accepted from the local client, so the
    // refusal depends on the connection and not on the path.
    Execute(local, "Save / * \"" + (files_ / "abs.sc") + "\"");
    Execute(local, "Save / * \"" + data_ + "/out/link.sc\"");
    EXPECT_TRUE(std::filesystem::exists(files_ / "abs.sc"));
    EXPECT_TRUE(std::filesystem::exists(files_ / "link.sc"));
}

}  // namespace
