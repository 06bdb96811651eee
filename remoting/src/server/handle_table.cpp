/*
 * Maps the numbers a client uses to the objects they stand for, with 0 for no object in both
 * directions.
 */
#include "server/handle_table.h"

#include "automation/error.h"

namespace remoting::server {

HandleTable::HandleTable(automation::ObjectRef served) {
    objects_.emplace(kServedHandle, std::move(served));
}

uint64_t HandleTable::HandleOf(const automation::ObjectRef& object) {
    if (!object) return 0;
    if (objects_.size() >= kMaxHandles) {
        throw automation::Error(automation::ErrorCode::OutOfMemory,
                                "the connection holds " + std::to_string(kMaxHandles) +
                                    " objects already: release some first");
    }
    // Numbers only go up and are not reused, so a released handle cannot come to mean another
    // object. An object sent twice gets two handles, and releasing one leaves the other valid.
    const uint64_t handle = next_++;
    objects_.emplace(handle, object);
    return handle;
}

automation::ObjectRef HandleTable::ObjectOf(uint64_t handle) {
    if (handle == 0) return nullptr;
    const auto found = objects_.find(handle);
    if (found == objects_.end()) {
        throw automation::Error(automation::ErrorCode::ObjectNotSet,
                                "no object has handle " + std::to_string(handle) +
                                    " on this connection (released, or never given)");
    }
    return found->second;
}

}  // namespace remoting::server
