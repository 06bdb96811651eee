/*
 * Limits how often a peer may present a wrong token. Check asks Admits first, compares the token,
 * then records the outcome; enough failures within the policy's window turn a peer's record into a
 * refusal that lasts a set time. The public methods that touch the table take the mutex
 * themselves, while AdmitsLocked, Quiet and Track expect it to be held.
 */
#include "tls/failure_limit.h"

#include <array>
#include <utility>

#include "tls/token.h"

namespace remoting::tls {
namespace {

namespace ip = boost::asio::ip;

// The address a peer's failures count under.
ip::address KeyOf(const ip::address& peer) {
    if (peer.is_v4()) return peer;
    const ip::address_v6 v6 = peer.to_v6();
    // An IPv4 peer seen through an IPv6 socket counts under its plain IPv4 address.
    if (v6.is_v4_mapped()) return ip::make_address_v4(ip::v4_mapped, v6);
    ip::address_v6::bytes_type bytes = v6.to_bytes();
    // Keeps the first 8 bytes, the /64 network, so changing the host half does not give a peer a
    // fresh count.
    for (std::size_t i = 8; i < bytes.size(); ++i) bytes[i] = 0;
    return ip::address_v6(bytes);
}

}  // namespace

FailureLimit::FailureLimit(FailurePolicy policy, std::function<Clock::time_point()> now)
    : policy_(policy), now_(std::move(now)) {}

bool FailureLimit::Admits(const ip::address& peer) {
    const std::lock_guard lock(mutex_);
    return AdmitsLocked(KeyOf(peer), now_());
}

void FailureLimit::RecordFailure(const ip::address& peer) {
    const std::lock_guard lock(mutex_);
    const Clock::time_point now = now_();
    Peer* record = Track(KeyOf(peer), now);
    // A failure during a refusal does not prolong it.
    if (record == nullptr || record->refused) return;
    // The list runs from oldest to newest, so expiry works from the front. With a 60 s window and
    // failures at 0 and 30, one at 60 drops the first and leaves two.
    auto& failures = record->failures;
    while (!failures.empty() && now - failures.front() >= policy_.window) failures.pop_front();
    failures.push_back(now);
    if (failures.size() >= policy_.failures) {
        failures.clear();
        record->refused = true;
        record->refused_until = now + policy_.refusal;
    }
}

void FailureLimit::RecordSuccess(const ip::address& peer) {
    const std::lock_guard lock(mutex_);
    peers_.erase(KeyOf(peer));
}

bool FailureLimit::Check(const ip::address& peer, std::string_view presented,
                         std::string_view expected) {
    // While refused, even the right token gets false, and it is not compared.
    if (!Admits(peer)) return false;
    const bool good = CheckToken(presented, expected);
    if (good) {
        RecordSuccess(peer);
    } else {
        RecordFailure(peer);
    }
    return good;
}

bool FailureLimit::AdmitsLocked(const ip::address& key, Clock::time_point now) {
    const auto found = peers_.find(key);
    if (found == peers_.end() || !found->second.refused) return true;
    if (now < found->second.refused_until) return false;
    // Erasing the record lets the peer start again with no failures counted.
    peers_.erase(found);
    return true;
}

bool FailureLimit::Quiet(const Peer& peer, Clock::time_point now) const {
    if (peer.refused) return now >= peer.refused_until;
    return peer.failures.empty() || now - peer.failures.back() >= policy_.window;
}

FailureLimit::Peer* FailureLimit::Track(const ip::address& key, Clock::time_point now) {
    // Called for its side effect: an expired refusal is erased, so the peer gets a new record
    // below.
    AdmitsLocked(key, now);
    if (const auto found = peers_.find(key); found != peers_.end()) return &found->second;
    if (peers_.size() >= policy_.max_peers) {
        std::erase_if(peers_, [&](const auto& entry) { return Quiet(entry.second, now); });
    }
    if (peers_.size() >= policy_.max_peers) {
        auto oldest = peers_.end();
        for (auto it = peers_.begin(); it != peers_.end(); ++it) {
            // Refused records are kept, so newcomers cannot push out a running refusal. Their
            // failure lists are empty too, whereas the others hold at least one entry, which
            // back() below relies on.
            if (it->second.refused) continue;
            if (oldest == peers_.end() ||
                it->second.failures.back() < oldest->second.failures.back()) {
                oldest = it;
            }
        }
        // Only refusals fill the table: the newcomer is not tracked and its failure goes
        // uncounted.
        if (oldest == peers_.end()) return nullptr;
        peers_.erase(oldest);
    }
    return &peers_[key];
}

}  // namespace remoting::tls
