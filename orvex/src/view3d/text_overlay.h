#pragma once
// Texts of the 3-D view: drawn with cairo into a transparent picture the size of the surface,
// then laid over the frame with alpha blending.
#include <cstdint>
#include <string>
#include <vector>

#include "view3d/mesh.h"

namespace orvex::view3d {

struct OverlayText {
    const std::string* text = nullptr;
    double x_px = 0, y_px = 0;  // the baseline's start, y from the top
    Rgb8 colour;
    double size_px = 14;
};

// Throws InputError for a size outside 1 to 500 pixels, a place not finite, or text that is
// not UTF-8; `what` names the item in the message.
void CheckText(const std::string& text, double x_px, double y_px, double size_px, const char* what);

class TextOverlay {
  public:
    TextOverlay();
    ~TextOverlay();
    TextOverlay(const TextOverlay&) = delete;
    TextOverlay& operator=(const TextOverlay&) = delete;

    // Draws the texts over what the bound framebuffer of width x height holds; sharp edges in
    // `exact` mode, so that each text is in its own colour alone. Nothing is uploaded without
    // texts. Needs the context current.
    void Draw(const std::vector<OverlayText>& texts, int width, int height, bool exact);
    // Frees the GPU objects; needs the context current.
    void Free();

  private:
    int width_ = 0;
    int height_ = 0;
    std::vector<std::uint8_t> pixels_;  // cairo's premultiplied ARGB, rows top first
    unsigned program_ = 0;
    unsigned vao_ = 0;
    unsigned texture_ = 0;
};

}  // namespace orvex::view3d
