#pragma once
// Outgoing events: an object raises named events to the sinks connected to it.
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "automation/export.h"
#include "automation/object.h"

namespace automation {

class AUTOMATION_API EventSource {
  public:
    using Handler = std::function<void(std::string_view event, std::span<Variant> args)>;
    using Cookie = uint32_t;

    // A C++ sink: called with the event's name and arguments.
    Cookie Advise(Handler handler);
    // A late-bound sink: its method of the event's name is called; a sink without that
    // method is skipped.
    Cookie Advise(ObjectRef sink);
    void Unadvise(Cookie cookie);
    std::size_t SinkCount() const { return sinks_.size(); }

  protected:
    // Calls every sink in the order they were connected. A sink's failure reaches the
    // raiser.
    void RaiseEvent(std::string_view event, std::span<Variant> args = {});

  private:
    std::vector<std::pair<Cookie, Handler>> sinks_;
    Cookie next_ = 1;
};

}  // namespace automation
