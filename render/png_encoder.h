#pragma once

#include <zlib.h>

#include <array>
#include <cstdint>

#include "render/bitmap.h"
#include "render/byte_sink.h"

// Streams a bitmap out as an 8-bit RGB PNG: the rows are deflated one by one
// into IDAT chunks, so no second copy of a large picture is held.
class PngEncoder {
  public:
    explicit PngEncoder(ByteSink& out) : Out(out) {}
    ~PngEncoder();

    PngEncoder(const PngEncoder&) = delete;
    PngEncoder& operator=(const PngEncoder&) = delete;

    void Encode(const Bitmap& picture);

  private:
    static constexpr size_t kChunkCapacity = 1 << 16;

    void WriteChunk(const char* type, const uint8_t* data, uint32_t size);
    void WriteHeader(const Bitmap& picture);
    void Deflate(const uint8_t* data, size_t size, int flush);
    void FlushIdat();

    ByteSink& Out;
    z_stream Stream{};
    bool StreamOpen = false;
    std::array<uint8_t, kChunkCapacity> Compressed{};
};
