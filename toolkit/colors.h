#pragma once

#include <cstdint>

// A colour as one integer with red in the lowest byte, then green, then blue.
using TColor = uint32_t;

constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;
