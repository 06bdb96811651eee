#pragma once
// Pictures of the 3-D view in memory, and the JPEG codec they are read and written with.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orvex::view3d {

// RGBA bytes, rows top first.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
};

// Throws InputError ("not a JPEG picture: ...") for bytes libjpeg cannot read.
Image DecodeJpeg(std::string_view bytes);
// Quality 1 to 100; alpha is dropped.
std::string EncodeJpeg(const Image& image, int quality = 90);

}  // namespace orvex::view3d
