#include "automation/events.h"

#include <algorithm>

namespace automation {

EventSource::Cookie EventSource::Advise(Handler handler) {
    Cookie cookie = next_++;
    sinks_.emplace_back(cookie, std::move(handler));
    return cookie;
}

EventSource::Cookie EventSource::Advise(ObjectRef sink) {
    if (!sink) throw Error(ErrorCode::ObjectNotSet);
    return Advise([sink](std::string_view event, std::span<Variant> args) {
        const MemberTableBase* members = sink->Members();
        if (members && !members->Find(event)) return;
        try {
            sink->Invoke(event, CallKind::Method, args);
        } catch (const Error& e) {
            // A sink that does not handle this event is skipped.
            if (e.Number() != static_cast<int32_t>(ErrorCode::MemberNotSupported)) throw;
        }
    });
}

void EventSource::Unadvise(Cookie cookie) {
    std::erase_if(sinks_, [cookie](const auto& s) { return s.first == cookie; });
}

void EventSource::RaiseEvent(std::string_view event, std::span<Variant> args) {
    // A sink may disconnect itself while handling the event: walk a copy.
    auto sinks = sinks_;
    for (auto& [cookie, handler] : sinks) handler(event, args);
}

}  // namespace automation
