// The remote protocol's decoders: the input's first byte chooses the hello, the answer or
// a byte stream of frames (each frame's message decoded by its kind). Beyond crashes: a
// refusal is a WireError with a description, a call that decodes encodes back to the same
// bytes, and nothing is read past the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "wire/frame_assembler.h"
#include "wire/handshake.h"
#include "wire/messages.h"

namespace {

namespace wire = remoting::wire;

// Handles given out on demand, so that object values decode.
class AnyHandles final : public wire::ObjectHandles {
  public:
    uint64_t HandleOf(const automation::ObjectRef& object) override {
        return object ? std::dynamic_pointer_cast<Numbered>(object)->handle : 0;
    }
    automation::ObjectRef ObjectOf(uint64_t handle) override {
        if (handle == 0) return nullptr;
        auto object = std::make_shared<Numbered>();
        object->handle = handle;
        return object;
    }

  private:
    struct Numbered : automation::Object {
        uint64_t handle = 0;
    };
};

void Message(const wire::Frame& frame) {
    AnyHandles handles;
    wire::ByteReader in(frame.payload);
    switch (frame.kind) {
        case wire::MessageKind::Call: {
            const wire::CallMessage call = wire::ReadCall(in, handles);
            wire::ByteWriter out;
            wire::WriteCall(out, call.handle, call.member, call.kind, call.arguments, handles);
            if (!std::equal(out.Bytes().begin(), out.Bytes().end(), frame.payload.begin(),
                            frame.payload.end())) {
                std::abort();
            }
            return;
        }
        case wire::MessageKind::Reply:
            wire::ReadReply(in, handles);
            return;
        case wire::MessageKind::Release:
        case wire::MessageKind::Describe:
            wire::ReadRelease(in);
            return;
        case wire::MessageKind::Goodbye:
            wire::ReadGoodbye(in);
            return;
        case wire::MessageKind::Quit:
            return;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::span<const uint8_t> input(data + 1, size - 1);
    std::size_t consumed = 0;
    try {
        switch (data[0] % 3) {
            case 0:
                if (wire::ParseHello(input, consumed) && consumed > input.size()) std::abort();
                break;
            case 1:
                if (wire::ParseAnswer(input, consumed) && consumed > input.size()) std::abort();
                break;
            default: {
                wire::FrameAssembler assembler;
                assembler.Append(input);
                while (auto body = assembler.Next()) {
                    try {
                        Message(wire::ParseFrame(*body));
                    } catch (const automation::Error&) {
                    }
                }
            }
        }
    } catch (const wire::WireError& e) {
        if (e.what()[0] == '\0') std::abort();
    }
    return 0;
}
