/*
 * Takes a PNG apart chunk by chunk, gathers the compressed data, inflates it and strips the filter
 * bytes, leaving plain RGB rows. A mismatch is recorded as a failed expectation while decoding
 * goes on, so a caller may still get a result after a failure. Reads past the end through
 * BigEndianAt throw.
 */
#pragma once

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

inline uint32_t BigEndianAt(const std::vector<uint8_t>& bytes, size_t at) {
    return uint32_t(bytes.at(at)) << 24 | uint32_t(bytes.at(at + 1)) << 16 |
           uint32_t(bytes.at(at + 2)) << 8 | uint32_t(bytes.at(at + 3));
}

struct DecodedPng {
    uint32_t Width = 0, Height = 0;
    std::vector<uint8_t> Rgb;
    int IdatChunks = 0;
};

// Enough of a PNG reader to check ours: every chunk's CRC, the header, the
// IDAT stream inflated, and a filter byte of 0 before every row.
inline DecodedPng DecodePng(const std::vector<uint8_t>& png) {
    const uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    EXPECT_EQ(std::memcmp(png.data(), signature, 8), 0);
    DecodedPng decoded;
    std::vector<uint8_t> stream;
    std::vector<std::string> types;
    for (size_t at = 8; at < png.size();) {
        const uint32_t length = BigEndianAt(png, at);
        const std::string type(png.begin() + long(at) + 4, png.begin() + long(at) + 8);
        const uint8_t* data = png.data() + at + 8;
        // The checksum covers the chunk's type and data but not its length field.
        const uLong crc = crc32(crc32(0, png.data() + at + 4, 4), data, length);
        EXPECT_EQ(BigEndianAt(png, at + 8 + length), uint32_t(crc)) << type;
        types.push_back(type);
        if (type == "IHDR") {
            decoded.Width = BigEndianAt(png, at + 8);
            decoded.Height = BigEndianAt(png, at + 12);
            EXPECT_EQ(length, 13u);
            EXPECT_EQ(std::vector<uint8_t>(data + 8, data + 13),
                      (std::vector<uint8_t>{8, 2, 0, 0, 0}));  // 8-bit RGB, plain
        } else if (type == "IDAT") {
            // The chunks are pieces of one zlib stream, so they are joined before inflating.
            stream.insert(stream.end(), data, data + length);
            ++decoded.IdatChunks;
        }
        // Length, type and checksum take 4 bytes each: IHDR at 8 with 13 data bytes puts the next
        // chunk at 33.
        at += 12 + length;
    }
    EXPECT_EQ(types.front(), "IHDR");
    EXPECT_EQ(types.back(), "IEND");
    const size_t rowBytes = size_t(decoded.Width) * 3;
    // A row is one filter byte and three bytes per pixel, so a width of 2 takes 7 bytes.
    std::vector<uint8_t> raw(decoded.Height * (rowBytes + 1));
    uLongf rawSize = raw.size();
    EXPECT_EQ(uncompress(raw.data(), &rawSize, stream.data(), stream.size()), Z_OK);
    EXPECT_EQ(rawSize, raw.size());
    for (size_t row = 0; row < decoded.Height; ++row) {
        EXPECT_EQ(raw[row * (rowBytes + 1)], 0) << row;
        const auto start = raw.begin() + long(row * (rowBytes + 1) + 1);
        decoded.Rgb.insert(decoded.Rgb.end(), start, start + long(rowBytes));
    }
    return decoded;
}
