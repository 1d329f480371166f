#pragma once

#include <limits>

// The working precision of every computation: the x87 80-bit format with a
// 64-bit significand. Values are computed in it and rounded to double when
// they are stored; the pictures depend on exactly that rounding.
using Extended = long double;

static_assert(std::numeric_limits<Extended>::digits == 64,
              "long double must be the x87 extended format (64-bit significand): build on x86-64");
static_assert(std::numeric_limits<double>::is_iec559, "double must be IEEE 754 binary64");
