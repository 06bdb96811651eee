// Calls over the local socket against what they cannot beat: a raw ping-pong of the same
// bytes over a local socket (and, for a large reply, the in-process call plus that transfer).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

#include "automation/automation.h"
#include "orvex/application.h"
#include "remoting/client.h"
#include "remoting/server.h"
#include "wire/limits.h"
#include "wire/messages.h"

namespace {

namespace wire = remoting::wire;
using automation::ObjectRef;
using automation::Variant;

// Objects encoded as a fixed handle, for the bytes a real exchange carries.
class FixedHandles final : public wire::ObjectHandles {
  public:
    // Any object becomes handle 2 and null becomes 0, so frames come out the same without a server
    // handing out handles.
    uint64_t HandleOf(const ObjectRef& object) override { return object ? 2 : 0; }
    // Exchanges are only encoded here, so no handle has to be turned back into an object.
    ObjectRef ObjectOf(uint64_t) override { return nullptr; }
};

// One request and its reply, as frames.
struct Exchange {
    std::vector<uint8_t> request, reply;
};

// Encodes both frames with the same number, 1, and hands the arguments to the reply as well as to
// the call. The frames are built once and sent repeatedly, so encoding is not part of the raw
// round trip.
Exchange CallAndReply(uint64_t handle, const char* member, automation::CallKind kind,
                      std::vector<Variant> args, Variant result) {
    FixedHandles handles;
    wire::ByteWriter call = wire::StartFrame(1, wire::MessageKind::Call);
    wire::WriteCall(call, handle, member, kind, args, handles);
    wire::ByteWriter reply = wire::StartFrame(1, wire::MessageKind::Reply);
    wire::WriteReply(reply, wire::ReplyMessage{true, std::move(result), 0, "", args}, handles);
    return {wire::FinishFrame(std::move(call)), wire::FinishFrame(std::move(reply))};
}

// ExecuteCommand on the command object (a result set comes back), then Item(0) of it.
std::vector<Exchange> CommandExchanges(const std::string& command, const std::string& line,
                                       bool read_item) {
    // The empty object stands for the result set and is encoded as handle 2. The Item call then
    // uses handle 2 as well; only the bytes count, since the raw peer never interprets them.
    std::vector<Exchange> exchanges{CallAndReply(2, "ExecuteCommand", automation::CallKind::Method,
                                                 {Variant(command)},
                                                 Variant(std::make_shared<automation::Object>()))};
    if (read_item) {
        exchanges.push_back(CallAndReply(2, "Item", automation::CallKind::PropertyGet,
                                         {Variant(int32_t{0})}, Variant(line)));
    }
    return exchanges;
}

bool WriteAll(int fd, const std::vector<uint8_t>& bytes) {
    std::size_t done = 0;
    // A stream socket may take only part of the bytes in one write, so the loop goes on from the
    // first unsent byte.
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// A large reply can arrive in pieces: if 4,096 of 10,000 bytes come first, the next read asks for
// the other 5,904. False means an error or that the other end has closed. Resizing the same buffer
// lets later calls reuse its memory.
bool ReadExactly(int fd, std::vector<uint8_t>& buffer, std::size_t count) {
    buffer.resize(count);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = read(fd, buffer.data() + done, count - done);
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// A peer at the other end of a local socket pair that answers each request with its reply.
class RawPeer {
  public:
    explicit RawPeer(std::vector<Exchange> exchanges) : exchanges_(std::move(exchanges)) {
        socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds_);
        // The thread starts once the descriptors exist. It keeps its own buffer and shares only
        // the exchanges, which stay unchanged after construction.
        thread_ = std::thread([this] {
            std::vector<uint8_t> buffer;
            for (;;) {
                for (const Exchange& e : exchanges_) {
                    // A request is recognised by its length alone, so both ends must walk the
                    // exchanges in the same order. The thread ends when a read or write fails.
                    if (!ReadExactly(fds_[1], buffer, e.request.size())) return;
                    if (!WriteAll(fds_[1], e.reply)) return;
                }
            }
        });
    }
    ~RawPeer() {
        // Shutting the socket down ends the thread's blocked read; without it the join would wait
        // forever. The descriptors are closed only after the join, when the thread no longer uses
        // them.
        shutdown(fds_[0], SHUT_RDWR);
        thread_.join();
        close(fds_[0]);
        close(fds_[1]);
    }
    // Every exchange once, as a client would.
    void RoundTrips() {
        // Each reply is awaited before the next request, so one exchange is under way at a time,
        // as with a client making blocking calls.
        for (const Exchange& e : exchanges_) {
            WriteAll(fds_[0], e.request);
            ReadExactly(fds_[0], buffer_, e.reply.size());
        }
    }

  private:
    std::vector<Exchange> exchanges_;
    int fds_[2] = {-1, -1};
    std::thread thread_;
    std::vector<uint8_t> buffer_;
};

// An application served at a socket of a private scratch folder.
class ServedApplication {
  public:
    // app_ is declared before server_ and so takes its copy before app is moved into the server;
    // the opposite order would read a moved-from reference.
    explicit ServedApplication(ObjectRef app = orvex::CreateApplication())
        : app_(app), server_(std::move(app)) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "remoting-bench-XXXXXX").string();
        // mkdtemp replaces the X characters in place, so it needs a writable string. The unique
        // folder keeps concurrent runs from sharing a socket path.
        folder_ = mkdtemp(pattern.data());
        server_.ListenLocal(folder_ + "/app.sock");
        server_.Start();
    }
    ~ServedApplication() {
        // The server stops before the folder holding its socket is removed.
        server_.Stop();
        std::filesystem::remove_all(folder_);
    }
    ObjectRef Attach() const { return remoting::ConnectLocal(server_.SocketPath()); }
    const ObjectRef& InProcess() const { return app_; }

  private:
    ObjectRef app_;
    std::string folder_;
    remoting::Server server_;
};

// Works alike on an application in this process and on a proxy, so both kinds of benchmark run the
// same calling code.
ObjectRef CommandObjectOf(const ObjectRef& app) {
    return automation::GetProperty(app, "CommandObject").ToObject();
}

// Makes two calls, ExecuteCommand and then Item(0), which through a proxy match the two exchanges
// that CommandExchanges builds when read_item is true.
std::string FirstLine(const ObjectRef& command_object, const std::string& command) {
    const ObjectRef result =
        automation::CallMethod(command_object, "ExecuteCommand", command).ToObject();
    return automation::GetProperty(result, "Item", int32_t{0}).ToText();
}

// GetEpoch *: the command's call and its result set over a raw socket, then the proxy.
void BM_GetEpoch_Baseline(benchmark::State& state) {
    RawPeer peer(CommandExchanges("GetEpoch *", "1 Jan 2027 00:00:00.00", true));
    for (auto _ : state) peer.RoundTrips();
}
BENCHMARK(BM_GetEpoch_Baseline);

void BM_GetEpoch_Proxy(benchmark::State& state) {
    ServedApplication served;
    // Declared after served, the proxy is released before the server stops. Connecting happens
    // outside the timed loop.
    const ObjectRef command = CommandObjectOf(served.Attach());
    for (auto _ : state) benchmark::DoNotOptimize(FirstLine(command, "GetEpoch *"));
}
BENCHMARK(BM_GetEpoch_Proxy);

// The same two calls without a socket show how much of the proxy's time is the application's own
// work.
void BM_GetEpoch_InProcess(benchmark::State& state) {
    const ObjectRef command = CommandObjectOf(orvex::CreateApplication());
    for (auto _ : state) benchmark::DoNotOptimize(FirstLine(command, "GetEpoch *"));
}
BENCHMARK(BM_GetEpoch_InProcess);

// 50 clients, each on its own connection, each running kCommands GetEpoch commands at once:
// the time of all of it, the calls a second, and the latency of one call at p50 and p99.
constexpr int kClients = 50;
constexpr int kCommands = 1000;

// Expects kClients command objects, because the call rate is computed from that constant and not
// from the vector's size.
void RunClients(benchmark::State& state, const std::vector<ObjectRef>& commands) {
    for (auto _ : state) {
        std::vector<std::vector<double>> latencies(commands.size());
        std::vector<std::thread> threads;
        for (std::size_t c = 0; c < commands.size(); ++c) {
            // Each thread writes only to its own latency vector, so no lock is needed. c is
            // captured by value because the loop changes it while threads are running.
            threads.emplace_back([&, c] {
                latencies[c].reserve(kCommands);
                for (int i = 0; i < kCommands; ++i) {
                    const auto start = std::chrono::steady_clock::now();
                    // One call per sample: the result set's item is not read here, unlike in
                    // FirstLine.
                    automation::CallMethod(commands[c], "ExecuteCommand", "GetEpoch *");
                    latencies[c].push_back(std::chrono::duration<double, std::micro>(
                                               std::chrono::steady_clock::now() - start)
                                               .count());
                }
            });
        }
        for (std::thread& t : threads) t.join();
        std::vector<double> all;
        for (const auto& l : latencies) all.insert(all.end(), l.begin(), l.end());
        std::sort(all.begin(), all.end());
        // With 50 x 1,000 = 50,000 sorted samples, p50 is the one at index 25,000 and p99 the one
        // at 49,500. Each pass overwrites these counters, while the rate below counts all passes.
        state.counters["p50_us"] = all[all.size() / 2];
        state.counters["p99_us"] = all[all.size() * 99 / 100];
    }
    state.counters["calls_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kClients * kCommands,
                           benchmark::Counter::kIsRate);
}

void BM_Clients50_Baseline(benchmark::State& state) {
    const ObjectRef command = CommandObjectOf(orvex::CreateApplication());
    // All 50 threads call one shared command object, whereas the proxy run gives each thread its
    // own.
    RunClients(state, std::vector<ObjectRef>(kClients, command));
}
BENCHMARK(BM_Clients50_Baseline)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_Clients50_Proxy(benchmark::State& state) {
    ServedApplication served;
    std::vector<ObjectRef> commands;
    for (int c = 0; c < kClients; ++c) commands.push_back(CommandObjectOf(served.Attach()));
    RunClients(state, commands);
}
BENCHMARK(BM_Clients50_Proxy)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// AllInstanceNames of 10,000 objects: over the socket against the in-process call plus the
// raw transfer of the same bytes.
ObjectRef ApplicationWithObjects() {
    const ObjectRef app = orvex::CreateApplication();
    const ObjectRef command = CommandObjectOf(app);
    for (int i = 0; i < 10000; ++i) {
        automation::CallMethod(command, "ExecuteCommand", "New / */Facility F" + std::to_string(i));
    }
    return app;
}

void BM_AllInstanceNames_Baseline(benchmark::State& state) {
    const ObjectRef command = CommandObjectOf(ApplicationWithObjects());
    // The reply text comes from running the command once, so the raw transfer carries the real
    // list of names. Each timed pass then adds that transfer to a fresh in-process call.
    RawPeer peer(
        CommandExchanges("AllInstanceNames /", FirstLine(command, "AllInstanceNames /"), true));
    for (auto _ : state) {
        benchmark::DoNotOptimize(FirstLine(command, "AllInstanceNames /"));
        peer.RoundTrips();
    }
}
BENCHMARK(BM_AllInstanceNames_Baseline)->Unit(benchmark::kMicrosecond);

void BM_AllInstanceNames_Proxy(benchmark::State& state) {
    // The objects are created in process before serving starts, so the 10,000 New commands neither
    // cross the socket nor enter the timing.
    ServedApplication served(ApplicationWithObjects());
    const ObjectRef command = CommandObjectOf(served.Attach());
    for (auto _ : state) benchmark::DoNotOptimize(FirstLine(command, "AllInstanceNames /"));
}
BENCHMARK(BM_AllInstanceNames_Proxy)->Unit(benchmark::kMicrosecond);

}  // namespace
