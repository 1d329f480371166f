#pragma once

#include <cstdint>
#include <span>
#include <vector>

// The indices of keys, least key first and equal keys (+0 and -0 among them)
// in index order: the order a stable sort by < gives, found by sorting on the
// keys' bits, a few passes over them with no comparisons to mispredict.
std::vector<uint32_t> StableAscendingOrder(std::span<const double> keys);
