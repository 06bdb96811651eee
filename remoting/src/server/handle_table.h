#pragma once
// A connection's objects by handle, on the server: handle 1 is the served object, every
// object a reply carries gets a new handle. Used on the executor thread only.
#include <cstdint>
#include <unordered_map>

#include "wire/limits.h"
#include "wire/values.h"

namespace remoting::server {

using wire::kServedHandle;
// Live handles a connection may hold; a reply that would pass it is refused.
inline constexpr std::size_t kMaxHandles = 1u << 20;

class HandleTable final : public wire::ObjectHandles {
  public:
    explicit HandleTable(automation::ObjectRef served);
    uint64_t HandleOf(const automation::ObjectRef& object) override;
    automation::ObjectRef ObjectOf(uint64_t handle) override;
    void Release(uint64_t handle) { objects_.erase(handle); }
    void Clear() { objects_.clear(); }
    std::size_t Size() const { return objects_.size(); }

  private:
    std::unordered_map<uint64_t, automation::ObjectRef> objects_;
    uint64_t next_ = kServedHandle + 1;
};

}  // namespace remoting::server
