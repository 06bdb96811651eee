#pragma once
// Variants on the wire: a one-byte kind (the VarType's number) and its value. Objects travel
// as handles that the sending side's table gives out and the receiving side's resolves.
#include <cstdint>

#include "automation/variant.h"
#include "wire/byte_codec.h"

namespace remoting::wire {

// Handles of the objects a connection has seen; 0 is the empty object reference.
class ObjectHandles {
  public:
    // The handle an object is sent as; raises automation::Error when it may not be sent.
    virtual uint64_t HandleOf(const automation::ObjectRef& object) = 0;
    // The object a received handle stands for; raises automation::Error for an unknown one.
    virtual automation::ObjectRef ObjectOf(uint64_t handle) = 0;

  protected:
    ~ObjectHandles() = default;
};

void WriteValue(ByteWriter& out, const automation::Variant& value, ObjectHandles& handles);
automation::Variant ReadValue(ByteReader& in, ObjectHandles& handles);

}  // namespace remoting::wire
