/*
 * Writes the signature, IHDR, the IDAT chunks and an empty IEND, in that order. Encode pushes each
 * row through Deflate, which compresses into one fixed buffer; FlushIdat sends that buffer out
 * through WriteChunk, which adds length and CRC. One zlib stream spans all rows, so chunks end
 * where the buffer fills, not at row ends.
 */
#include "render/png_encoder.h"

#include <cstring>

namespace {

constexpr uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr uint8_t kBitDepth = 8;
constexpr uint8_t kColorTypeRgb = 2;
constexpr uint8_t kFilterNone = 0;  // per row: the bytes as they are

void PutBigEndian(uint8_t* at, uint32_t value) {
    at[0] = uint8_t(value >> 24);
    at[1] = uint8_t(value >> 16);
    at[2] = uint8_t(value >> 8);
    at[3] = uint8_t(value);
}

}  // namespace

PngEncoder::~PngEncoder() {
    if (StreamOpen) deflateEnd(&Stream);
}

void PngEncoder::WriteChunk(const char* type, const uint8_t* data, uint32_t size) {
    uint8_t prefix[8];
    PutBigEndian(prefix, size);
    std::memcpy(prefix + 4, type, 4);
    uLong crc = crc32(0L, prefix + 4, 4);
    // Given a null pointer, crc32 returns its start value, so the empty IEND must skip this step
    // to keep the CRC of its type.
    if (size > 0) crc = crc32(crc, data, size);
    uint8_t suffix[4];
    PutBigEndian(suffix, uint32_t(crc));
    Out.Write(prefix, sizeof prefix);
    if (size > 0) Out.Write(data, size);
    Out.Write(suffix, sizeof suffix);
}

void PngEncoder::WriteHeader(const Bitmap& picture) {
    uint8_t header[13] = {};
    PutBigEndian(header, uint32_t(picture.Width()));
    PutBigEndian(header + 4, uint32_t(picture.Height()));
    header[8] = kBitDepth;
    header[9] = kColorTypeRgb;  // compression, filter method and interlace stay 0
    WriteChunk("IHDR", header, sizeof header);
}

void PngEncoder::FlushIdat() {
    const uint32_t size = uint32_t(kChunkCapacity - Stream.avail_out);
    if (size > 0) WriteChunk("IDAT", Compressed.data(), size);
    Stream.next_out = Compressed.data();
    Stream.avail_out = uInt(kChunkCapacity);
}

// Feeds bytes to the compressor, emitting an IDAT chunk whenever its buffer
// fills; Z_FINISH also drains everything still held back.
void PngEncoder::Deflate(const uint8_t* data, size_t size, int flush) {
    Stream.next_in = const_cast<Bytef*>(data);
    Stream.avail_in = uInt(size);
    for (;;) {
        const int result = deflate(&Stream, flush);
        if (result == Z_STREAM_ERROR) throw ImageWriteError("PNG compression failed");
        if (result == Z_STREAM_END) return;
        // zlib may still hold output when the buffer fills, so the loop goes round again even with
        // the input used up.
        if (Stream.avail_out == 0) {
            FlushIdat();
        } else if (flush != Z_FINISH && Stream.avail_in == 0) {
            return;
        }
    }
}

void PngEncoder::Encode(const Bitmap& picture) {
    Out.Write(kSignature, sizeof kSignature);
    WriteHeader(picture);
    if (deflateInit(&Stream, Z_DEFAULT_COMPRESSION) != Z_OK) {
        throw ImageWriteError("PNG compression failed to start");
    }
    // Set only once deflateInit has succeeded, so the destructor ends a stream that exists, also
    // when a later write throws.
    StreamOpen = true;
    Stream.next_out = Compressed.data();
    Stream.avail_out = uInt(kChunkCapacity);
    const size_t rowBytes = size_t(picture.Width()) * 3;
    for (int32_t row = 0; row < picture.Height(); ++row) {
        // The filter byte leads each row: 640 pixels feed 1 + 1920 bytes.
        Deflate(&kFilterNone, 1, Z_NO_FLUSH);
        Deflate(picture.Row(row), rowBytes, Z_NO_FLUSH);
    }
    Deflate(nullptr, 0, Z_FINISH);
    // At the stream's end Deflate returns with the last bytes still in the buffer.
    FlushIdat();
    WriteChunk("IEND", nullptr, 0);
}
