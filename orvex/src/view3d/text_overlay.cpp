/*
 * Draws text over a finished 3-D frame. Draw has cairo paint the texts into a transparent picture
 * in memory, uploads that picture to a texture and blends it over the bound framebuffer with one
 * triangle. The picture and the texture are kept between calls and made again when the size
 * changes. The constructor, Draw and Free make OpenGL calls, so they need the context current on
 * the calling thread. CheckText is separate: it validates a text and its placement, and Draw does
 * not call it.
 */
#include "view3d/text_overlay.h"

// Has to come before glcorearb.h, which declares the OpenGL functions themselves only when this is
// defined.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>
#include <cairo.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "base/files.h"
#include "base/types.h"
#include "view3d/gl_program.h"

namespace orvex::view3d {
namespace {

constexpr double kMinSizePx = 1;
constexpr double kMaxSizePx = 500;
constexpr const char* kFontFamily = "DejaVu Sans";

// A triangle covering the viewport; each fragment takes its own texel, the overlay's rows
// running from the top.
const char* kOverlayVertex = R"(#version 330 core
void main() {
    vec2 corner = vec2((gl_VertexID & 1) * 4 - 1, (gl_VertexID & 2) * 2 - 1);
    gl_Position = vec4(corner, 0.0, 1.0);
})";

// Cairo's 32-bit words lie in memory as blue, green, red, alpha on a little-endian machine and are
// uploaded as if RGBA, so .bgra puts red and blue back. Rows are flipped because gl_FragCoord
// counts from the bottom: at height 720 the lowest fragment row, 0, reads texel row 719.
const char* kOverlayFragment = R"(#version 330 core
uniform sampler2D overlay;
uniform int height;
out vec4 fragment;
void main() {
    ivec2 p = ivec2(gl_FragCoord.xy);
    fragment = texelFetch(overlay, ivec2(p.x, height - 1 - p.y), 0).bgra;
})";

}  // namespace

void CheckText(const std::string& text, double x_px, double y_px, double size_px,
               const char* what) {
    // Written as a negated range so that NaN, for which both comparisons are false, is refused
    // too.
    if (!(size_px >= kMinSizePx && size_px <= kMaxSizePx)) {
        throw InputError(std::string("the size of ") + what + " \"" + text +
                         "\" must be 1 to 500 pixels");
    }
    if (!std::isfinite(x_px) || !std::isfinite(y_px)) {
        throw InputError(std::string("the place of ") + what + " \"" + text +
                         "\" is not a finite number");
    }
    // A NUL would end the text early, since Draw passes each line to cairo as a C string.
    if (!IsUtf8(text) || text.find('\0') != std::string::npos) {
        throw InputError(std::string("the text of ") + what + " is not UTF-8 (or holds a NUL)");
    }
}

TextOverlay::TextOverlay() {
    program_ = LinkProgram(kOverlayVertex, kOverlayFragment);
    // The triangle has no vertex attributes, but a core profile still needs a vertex array bound
    // to draw.
    glGenVertexArrays(1, &vao_);
}

// Makes no OpenGL calls; the GPU objects are released by Free, while the context is still current.
TextOverlay::~TextOverlay() = default;

void TextOverlay::Free() {
    if (texture_ != 0) glDeleteTextures(1, &texture_);
    if (vao_ != 0) glDeleteVertexArrays(1, &vao_);
    if (program_ != 0) glDeleteProgram(program_);
    // With the names back at zero, a second Free deletes nothing.
    texture_ = vao_ = program_ = 0;
}

void TextOverlay::Draw(const std::vector<OverlayText>& texts, int width, int height, bool exact) {
    if (texts.empty() || width <= 0 || height <= 0) return;
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width);
    if (width != width_ || height != height_) {
        width_ = width;
        height_ = height;
        pixels_.assign(static_cast<std::size_t>(stride) * height, 0);
        if (texture_ == 0) glGenTextures(1, &texture_);
        glBindTexture(GL_TEXTURE_2D, texture_);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    } else {
        // At an unchanged size the buffer still holds the last call's texts, which would show
        // through under the new ones.
        std::memset(pixels_.data(), 0, pixels_.size());
    }

    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
        cairo_image_surface_create_for_data(pixels_.data(), CAIRO_FORMAT_ARGB32, width, height,
                                            stride),
        cairo_surface_destroy);
    // Declared after the surface, so it is destroyed before it.
    std::unique_ptr<cairo_t, decltype(&cairo_destroy)> cr(cairo_create(surface.get()),
                                                          cairo_destroy);
    cairo_select_font_face(cr.get(), kFontFamily, CAIRO_FONT_SLANT_NORMAL,
                           CAIRO_FONT_WEIGHT_NORMAL);
    std::unique_ptr<cairo_font_options_t, decltype(&cairo_font_options_destroy)> options(
        cairo_font_options_create(), cairo_font_options_destroy);
    // Glyph edges follow the font options, while the setting on the context below governs shapes;
    // exact mode turns smoothing off in both.
    cairo_font_options_set_antialias(options.get(),
                                     exact ? CAIRO_ANTIALIAS_NONE : CAIRO_ANTIALIAS_GRAY);
    cairo_set_font_options(cr.get(), options.get());
    cairo_set_antialias(cr.get(), exact ? CAIRO_ANTIALIAS_NONE : CAIRO_ANTIALIAS_DEFAULT);
    for (const OverlayText& t : texts) {
        cairo_set_source_rgb(cr.get(), t.colour.r / 255.0, t.colour.g / 255.0, t.colour.b / 255.0);
        cairo_set_font_size(cr.get(), t.size_px);
        // One line after the other, each a size and a fifth below the last.
        std::size_t start = 0;
        double y = t.y_px;
        // The test is <= so that the last line is reached: without a further newline, end becomes
        // the text's size and start then passes it. With "A\n\nB" at size 10 and y 100, A is drawn
        // at 100, the empty line only moves the baseline, and B is drawn at 124.
        while (start <= t.text->size()) {
            const std::size_t end = std::min(t.text->find('\n', start), t.text->size());
            const std::string line = t.text->substr(start, end - start);
            if (!line.empty()) {
                cairo_move_to(cr.get(), t.x_px, y);
                cairo_show_text(cr.get(), line.c_str());
            }
            start = end + 1;
            y += 1.2 * t.size_px;
        }
    }
    // Cairo may hold back drawing until a flush, and the pixels are read directly below.
    cairo_surface_flush(surface.get());
    if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS) {
        throw InputError(std::string("the texts of the 3-D view cannot be drawn: ") +
                         cairo_status_to_string(cairo_status(cr.get())));
    }

    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture_);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // Row length is counted in pixels, hence the stride divided by 4. It is set back to 0 after
    // the upload because it would apply to later uploads as well.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, stride / 4);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE,
                    pixels_.data());
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);

    glUseProgram(program_);
    glUniform1i(glGetUniformLocation(program_, "overlay"), 0);
    glUniform1i(glGetUniformLocation(program_, "height"), height);
    // The overlay must cover the scene whatever its depth, and must leave the depth buffer as it
    // was.
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glEnable(GL_BLEND);
    // cairo's colours are premultiplied by their alpha.
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glBindVertexArray(vao_);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindVertexArray(0);
    // Leaves blending off and depth testing and writing on for whatever is drawn next.
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
    glEnable(GL_DEPTH_TEST);
}

}  // namespace orvex::view3d
