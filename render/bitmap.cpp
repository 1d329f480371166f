/*
 * Holds the picture in one array without row padding, three bytes per pixel, each starting at the
 * shared grey. Reads and writes find their place through Offset, which checks nothing: the drawing
 * methods drop what lies outside the picture first, while Pixel and Row assert that the caller
 * stayed inside.
 */
#include "render/bitmap.h"

#include <algorithm>
#include <cassert>

#include "tracer/pass/render_surface.h"

Bitmap::Bitmap(int32_t width, int32_t height)
    : PictureWidth(width),
      PictureHeight(height),
      Rgb(size_t(width) * size_t(height) * 3, kStartGrey) {
    assert(width >= 0 && height >= 0);
}

size_t Bitmap::Offset(int32_t column, int32_t row) const {
    // In a picture 10 wide, column 2 of row 1 starts at byte (1 * 10 + 2) * 3 = 36.
    return (size_t(row) * size_t(PictureWidth) + size_t(column)) * 3;
}

void Bitmap::SetPixel(int32_t column, int32_t row, uint32_t value) {
    // A canvas ignores writes outside its picture.
    if (column < 0 || column >= PictureWidth || row < 0 || row >= PictureHeight) return;
    uint8_t* pixel = &Rgb[Offset(column, row)];
    pixel[0] = RedOf(value);
    pixel[1] = GreenOf(value);
    pixel[2] = BlueOf(value);
}

uint32_t Bitmap::Pixel(int32_t column, int32_t row) const {
    assert(column >= 0 && column < PictureWidth && row >= 0 && row < PictureHeight);
    const uint8_t* pixel = &Rgb[Offset(column, row)];
    return PackPixel(pixel[0], pixel[1], pixel[2]);
}

void Bitmap::DrawProgressLine(int32_t row) {
    if (row < 0 || row >= PictureHeight) return;
    // Exclusive end; a narrower picture gets a line across its whole row, not into the next.
    const int32_t end = std::min(kProgressLineEnd, PictureWidth);
    uint8_t* start = &Rgb[Offset(0, row)];
    std::fill(start, start + size_t(end) * 3, uint8_t(255));
}

const uint8_t* Bitmap::Row(int32_t row) const {
    assert(row >= 0 && row < PictureHeight);
    return &Rgb[Offset(0, row)];
}
