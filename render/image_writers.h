#pragma once

#include <optional>
#include <string>

#include "render/bitmap.h"
#include "render/byte_sink.h"

enum class ImageFormat { Png, Ppm };

// By the name's ending, ".png" or ".ppm" in any case; nothing for another.
std::optional<ImageFormat> ImageFormatOf(const std::string& path);

// An 8-bit RGB PNG without interlacing.
void EncodePng(const Bitmap& picture, ByteSink& out);
// A binary PPM (P6) with a maximum value of 255.
void EncodePpm(const Bitmap& picture, ByteSink& out);

// Writes the whole picture or, on any failure, nothing: an existing file is
// replaced only by a complete new one. Throws ImageWriteError.
void WriteImageFile(const std::string& path, const Bitmap& picture, ImageFormat format);
