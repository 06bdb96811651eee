#pragma once
// Pictures of the 3-D view written to PNG or JPEG files, chosen by the file's extension.
#include <string>

#include "view3d/image.h"

namespace orvex::view3d {

enum class SnapshotFormat { kPng, kJpeg };

// .png, .jpg or .jpeg in any case; anything else is an InputError naming the file.
SnapshotFormat SnapshotFormatOf(const std::string& path);

// The whole file or none: a folder that cannot be written is an InputError.
void WriteSnapshot(const std::string& path, const Image& image);

}  // namespace orvex::view3d
