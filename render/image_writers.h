#pragma once

#include <memory>
#include <optional>
#include <string>

#include "render/bitmap.h"
#include "render/byte_sink.h"

enum class ImageFormat { Png, Ppm };

constexpr char kStandardOutputName[] = "-";  // the output name that means standard output

// By the name's ending, ".png" or ".ppm" in any case; nothing for another.
std::optional<ImageFormat> ImageFormatOf(const std::string& path);

// An 8-bit RGB PNG without interlacing.
void EncodePng(const Bitmap& picture, ByteSink& out);
// A binary PPM (P6) with a maximum value of 255.
void EncodePpm(const Bitmap& picture, ByteSink& out);

// Standard output for "-", else the file, replaced whole on Commit (see
// AtomicFile). Opening refuses a file that cannot be written before any
// picture is made. Throws ImageWriteError.
std::unique_ptr<PictureOutput> OpenPictureOutput(const std::string& path);

// Encodes the picture into the output and commits it. Throws ImageWriteError.
void WritePicture(PictureOutput& output, const Bitmap& picture, ImageFormat format);

// Writes the whole picture or, on any failure, nothing: an existing file is
// replaced only by a complete new one. Throws ImageWriteError.
void WriteImageFile(const std::string& path, const Bitmap& picture, ImageFormat format);
