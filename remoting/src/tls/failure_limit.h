#pragma once
// A bound on bad tokens a peer may present: after `failures` of them within `window`, its
// connections are refused for `refusal`. IPv4 peers count by address, IPv6 peers by their /64
// network (one host holds a whole one); an IPv4-mapped IPv6 address counts as its IPv4 address.
#include <boost/asio/ip/address.hpp>
#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string_view>

namespace remoting::tls {

struct FailurePolicy {
    std::size_t failures = 5;
    std::chrono::steady_clock::duration window = std::chrono::minutes(1);
    std::chrono::steady_clock::duration refusal = std::chrono::minutes(1);
    // Peers remembered at most; beyond, the longest quiet one that is not refused is forgotten,
    // and failures of new peers go uncounted while every one is refused.
    std::size_t max_peers = 4096;
};

class FailureLimit {
  public:
    using Clock = std::chrono::steady_clock;

    // `now` tells the time (a test's clock in tests).
    explicit FailureLimit(FailurePolicy policy = FailurePolicy{},
                          std::function<Clock::time_point()> now = &Clock::now);

    // False while `peer` is refused: its connection is closed before any handshake.
    bool Admits(const boost::asio::ip::address& peer);
    // A bad token from `peer`; the policy's count within the window starts its refusal.
    void RecordFailure(const boost::asio::ip::address& peer);
    // A good token from `peer` clears its failures.
    void RecordSuccess(const boost::asio::ip::address& peer);
    // Admits(peer) and CheckToken(presented, expected), the outcome recorded.
    bool Check(const boost::asio::ip::address& peer, std::string_view presented,
               std::string_view expected);

  private:
    struct Peer {
        std::deque<Clock::time_point> failures;  // the latest, at most policy_.failures
        Clock::time_point refused_until{};
        bool refused = false;
    };

    bool AdmitsLocked(const boost::asio::ip::address& key, Clock::time_point now);
    Peer* Track(const boost::asio::ip::address& key, Clock::time_point now);
    bool Quiet(const Peer& peer, Clock::time_point now) const;

    FailurePolicy policy_;
    std::function<Clock::time_point()> now_;
    std::mutex mutex_;
    std::map<boost::asio::ip::address, Peer> peers_;
};

}  // namespace remoting::tls
