// The position record and the motion values over any reply: nothing escapes an operation.
#include "telvane_fuzz.h"

// Sends one query per input: the operation modulo 5 picks the call, the reply is what the
// connection answers with, and the subject fills a text argument. The object path stays fixed, so
// variation comes from the input's three parts. Returned collections are read through, while
// numeric results are dropped, since no value is checked here.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fuzz::TelvaneInput in = fuzz::SplitTelvaneInput(data, size);
    telvane::Connect& connect = fuzz::Telvane().Answering(in.reply);
    const std::string path = "*/Aircraft/A1";
    std::string serr;
    double alt = 0, vel = 0, pitch = 0, roll = 0;
    int16_t heading = 0;
    switch (in.operation % 5) {
        case 0:
            fuzz::ReadAll(fuzz::Caught([&] { return connect.Position(path, serr); }));
            break;
        case 1:
            fuzz::ReadAll(fuzz::Caught([&] { return connect.Position(path, serr, in.subject); }));
            break;
        case 2:
            fuzz::Caught([&] { return connect.GetVehicleAltitude(path, in.subject, serr); });
            break;
        case 3:
            fuzz::Caught([&] {
                return connect.GetACInstruments(path, in.subject, alt, heading, vel, 0.0, pitch,
                                                roll, serr);
            });
            break;
        // Only remainder 4 lands here, for example operation 9.
        default:
            fuzz::Caught([&] { return connect.GetVelocity(path, in.subject, vel, serr); });
            break;
    }
    return 0;
}
