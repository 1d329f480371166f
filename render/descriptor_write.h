#pragma once

#include <cstddef>
#include <cstdint>

// Writes all size bytes to descriptor, again after a short write or a signal.
// Returns 0, or the errno of the write that failed.
int WriteAll(int descriptor, const uint8_t* data, size_t size);
