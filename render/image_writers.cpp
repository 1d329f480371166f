/*
 * Connects the encoders to the places a picture can go. WritePicture chooses an encoder, streams
 * its bytes into a PictureOutput and commits last, so an exception on the way skips the commit.
 * For a file that leaves the target untouched; bytes already sent to standard output cannot be
 * taken back.
 */
#include "render/image_writers.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "render/atomic_file.h"
#include "render/descriptor_write.h"
#include "render/png_encoder.h"

namespace {

// Bytes straight to file descriptor 1, whatever it is: a pipe, a terminal, a file.
class StandardOutput : public PictureOutput {
  public:
    void Write(const uint8_t* data, size_t size) override {
        if (const int error = WriteAll(STDOUT_FILENO, data, size); error != 0) {
            throw ImageWriteError(std::string("cannot write to standard output: ") +
                                  std::strerror(error));
        }
    }
    // Write has already passed the bytes on without a buffer, so nothing is left to flush.
    void Commit() override {}
};

}  // namespace

std::optional<ImageFormat> ImageFormatOf(const std::string& path) {
    constexpr size_t kExtensionLength = 4;
    // Something must precede the ending: ".png" alone gives no format, "a.PNG" gives Png.
    if (path.size() <= kExtensionLength) return std::nullopt;
    std::string extension = path.substr(path.size() - kExtensionLength);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    if (extension == ".png") return ImageFormat::Png;
    if (extension == ".ppm") return ImageFormat::Ppm;
    return std::nullopt;
}

void EncodePpm(const Bitmap& picture, ByteSink& out) {
    // A 2x1 picture gets "P6", "2 1" and "255" on three lines, 11 bytes, followed by 6 bytes of
    // pixels.
    const std::string header = "P6\n" + std::to_string(picture.Width()) + " " +
                               std::to_string(picture.Height()) + "\n255\n";
    out.Write(reinterpret_cast<const uint8_t*>(header.data()), header.size());
    out.Write(picture.Bytes().data(), picture.Bytes().size());
}

void EncodePng(const Bitmap& picture, ByteSink& out) {
    PngEncoder(out).Encode(picture);
}

std::unique_ptr<PictureOutput> OpenPictureOutput(const std::string& path) {
    if (path == kStandardOutputName) return std::make_unique<StandardOutput>();
    return std::make_unique<AtomicFile>(path);
}

void WritePicture(PictureOutput& output, const Bitmap& picture, ImageFormat format) {
    if (format == ImageFormat::Png) {
        EncodePng(picture, output);
    } else {
        EncodePpm(picture, output);
    }
    output.Commit();
}

void WriteImageFile(const std::string& path, const Bitmap& picture, ImageFormat format) {
    // No special case for "-" here: it would be a file of that name.
    AtomicFile file(path);
    WritePicture(file, picture, format);
}
