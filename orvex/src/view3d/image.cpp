/*
 * Converts between JPEG bytes and an RGBA Image with libjpeg. DecodeJpeg and EncodeJpeg form the
 * outer layer: they check their input and turn a failure into an InputError. DecodeInto and
 * EncodeInto hold the libjpeg calls and the setjmp that OnError jumps back to, with the reason
 * left in ErrorManager::message. The throw waits for the outer functions, after the libjpeg object
 * has been destroyed.
 */
#include "view3d/image.h"

#include <csetjmp>
#include <cstdio>
// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

#include <cstdlib>

#include "base/types.h"

namespace orvex::view3d {
namespace {

// libjpeg reports errors through a callback that must not return: it jumps back to the
// setjmp of the call, whose frame holds nothing with a destructor between the two.
struct ErrorManager {
    // Stays the first member: libjpeg hands back a pointer to base, and OnError casts it to the
    // whole ErrorManager.
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void OnError(j_common_ptr info) {
    auto* errors = reinterpret_cast<ErrorManager*>(info->err);
    (*info->err->format_message)(info, errors->message);
    std::longjmp(errors->jump, 1);
}

// Replaces libjpeg's default, which prints to stderr. Warnings about damaged data end here too,
// and decoding carries on past them.
void IgnoreMessage(j_common_ptr) {}

// Decodes into `image`; false with the message in `errors` on failure.
bool DecodeInto(std::string_view bytes, Image& image, ErrorManager& errors) {
    jpeg_decompress_struct info{};
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = OnError;
    errors.base.output_message = IgnoreMessage;
    // setjmp returns 0 when first called and 1 after OnError's jump. It precedes the create call
    // because that one can already fail.
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()),
                 static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    // Has to sit between reading the header, which picks a default output format, and the start of
    // decompression, which acts on it.
    info.out_color_space = JCS_EXT_RGBA;
    jpeg_start_decompress(&info);
    image.width = static_cast<int>(info.output_width);
    image.height = static_cast<int>(info.output_height);
    image.rgba.resize(static_cast<std::size_t>(image.width) * 4 * info.output_height);
    while (info.output_scanline < info.output_height) {
        // With a width of 640, row 2 starts at byte 2 * 640 * 4 = 5120.
        JSAMPROW row = image.rgba.data() + static_cast<std::size_t>(info.output_scanline) *
                                               static_cast<std::size_t>(image.width) * 4;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

bool EncodeInto(const Image& image, int quality, unsigned char*& buffer, unsigned long& size,
                ErrorManager& errors) {
    jpeg_compress_struct info{};
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = OnError;
    errors.base.output_message = IgnoreMessage;
    if (setjmp(errors.jump)) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(image.width);
    info.image_height = static_cast<JDIMENSION>(image.height);
    info.input_components = 4;
    info.in_color_space = JCS_EXT_RGBA;
    jpeg_set_defaults(&info);
    // Comes after jpeg_set_defaults, which sets a quality of its own.
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        // libjpeg takes rows as non-const pointers but only reads them.
        auto* row =
            const_cast<JSAMPLE*>(image.rgba.data() + static_cast<std::size_t>(info.next_scanline) *
                                                         static_cast<std::size_t>(image.width) * 4);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

}  // namespace

Image DecodeJpeg(std::string_view bytes) {
    Image image;
    ErrorManager errors{};
    if (bytes.empty()) throw InputError("not a JPEG picture: it is empty");
    if (!DecodeInto(bytes, image, errors)) {
        throw InputError(std::string("not a JPEG picture: ") + errors.message);
    }
    return image;
}

std::string EncodeJpeg(const Image& image, int quality) {
    // The sizes are tested first so that a negative one is not cast to a huge std::size_t. A 2 x 3
    // picture then needs exactly 24 bytes.
    if (image.width < 1 || image.height < 1 ||
        image.rgba.size() !=
            static_cast<std::size_t>(image.width) * 4 * static_cast<std::size_t>(image.height)) {
        throw InputError("a JPEG picture needs at least one pixel and RGBA bytes for each");
    }
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    ErrorManager errors{};
    // A quality out of range is clamped, not refused: 0 becomes 1 and 250 becomes 100.
    const bool done = EncodeInto(image,
                                 quality < 1     ? 1
                                 : quality > 100 ? 100
                                                 : quality,
                                 buffer, size, errors);
    std::string bytes;
    if (done) bytes.assign(reinterpret_cast<const char*>(buffer), size);
    // Given a null buffer, jpeg_mem_dest allocates one with malloc, so it is released with free,
    // after the bytes have been copied out.
    std::free(buffer);
    if (!done) throw InputError(std::string("the JPEG picture cannot be made: ") + errors.message);
    return bytes;
}

}  // namespace orvex::view3d
