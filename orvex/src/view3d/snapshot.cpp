/*
 * Turns an RGBA picture in memory into a PNG or JPEG file. WriteSnapshot settles the format from
 * the path and checks the picture's dimensions against its bytes before anything is encoded or
 * written. The whole picture is then encoded into one string, which WriteFileReplacing receives in
 * a single call. Bad input, a cairo encoding failure and a file-system error all reach the caller
 * as InputError.
 */
#include "view3d/snapshot.h"

#include <cairo.h>

#include <cstring>
#include <memory>
#include <system_error>

#include "automation/replacing_file.h"
#include "base/files.h"
#include "base/types.h"

namespace orvex::view3d {
namespace {

cairo_status_t AppendBytes(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

std::string EncodePng(const Image& image) {
    // Cairo keeps a pixel as a native 32-bit word 0xXXRRGGBB.
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, image.width);
    std::vector<std::uint32_t> words(static_cast<std::size_t>(stride / 4) *
                                     static_cast<std::size_t>(image.height));
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const std::uint8_t* p =
                image.rgba.data() + (static_cast<std::size_t>(y) * image.width + x) * 4;
            // The source's alpha byte is dropped: RGBA bytes 255, 128, 0, 40 become 0xffff8000.
            words[static_cast<std::size_t>(y) * (stride / 4) + x] =
                0xff000000u | std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2];
        }
    }
    // The surface borrows the words rather than copying them, so they are declared first and
    // outlive it.
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
        cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(words.data()),
                                            CAIRO_FORMAT_RGB24, image.width, image.height, stride),
        cairo_surface_destroy);
    std::string bytes;
    const cairo_status_t status =
        cairo_surface_write_to_png_stream(surface.get(), AppendBytes, &bytes);
    if (status != CAIRO_STATUS_SUCCESS) {
        throw InputError(std::string("the PNG picture cannot be made: ") +
                         cairo_status_to_string(status));
    }
    return bytes;
}

}  // namespace

SnapshotFormat SnapshotFormatOf(const std::string& path) {
    const std::string extension = LowerExtension(path);
    if (extension == ".png") return SnapshotFormat::kPng;
    if (extension == ".jpg" || extension == ".jpeg") return SnapshotFormat::kJpeg;
    throw InputError(path + ": a snapshot is written as .png, .jpg or .jpeg");
}

void WriteSnapshot(const std::string& path, const Image& image) {
    const SnapshotFormat format = SnapshotFormatOf(path);
    // The sides are checked first, because a negative one would turn into a huge number in the
    // casts below. A 2 x 3 picture must hold exactly 24 bytes.
    if (image.width < 1 || image.height < 1 ||
        image.rgba.size() !=
            static_cast<std::size_t>(image.width) * 4 * static_cast<std::size_t>(image.height)) {
        throw InputError(path + ": the picture needs at least one pixel and RGBA bytes for each");
    }
    const std::string bytes = format == SnapshotFormat::kPng ? EncodePng(image) : EncodeJpeg(image);
    try {
        automation::WriteFileReplacing(path, bytes);
    } catch (const std::system_error& e) {
        // Callers then have one exception type to handle for a bad path, a bad picture and a
        // failed write.
        throw InputError(e.what());
    }
}

}  // namespace orvex::view3d
