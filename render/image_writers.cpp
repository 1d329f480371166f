#include "render/image_writers.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "render/atomic_file.h"
#include "render/png_encoder.h"

std::optional<ImageFormat> ImageFormatOf(const std::string& path) {
    constexpr size_t kExtensionLength = 4;
    if (path.size() <= kExtensionLength) return std::nullopt;
    std::string extension = path.substr(path.size() - kExtensionLength);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    if (extension == ".png") return ImageFormat::Png;
    if (extension == ".ppm") return ImageFormat::Ppm;
    return std::nullopt;
}

void EncodePpm(const Bitmap& picture, ByteSink& out) {
    const std::string header = "P6\n" + std::to_string(picture.Width()) + " " +
                               std::to_string(picture.Height()) + "\n255\n";
    out.Write(reinterpret_cast<const uint8_t*>(header.data()), header.size());
    out.Write(picture.Bytes().data(), picture.Bytes().size());
}

void EncodePng(const Bitmap& picture, ByteSink& out) { PngEncoder(out).Encode(picture); }

void WriteImageFile(const std::string& path, const Bitmap& picture, ImageFormat format) {
    AtomicFile file(path);
    if (format == ImageFormat::Png) {
        EncodePng(picture, file);
    } else {
        EncodePpm(picture, file);
    }
    file.Commit();
}
