#include "tracer/search/stable_order.h"

#include <algorithm>
#include <array>
#include <bit>
#include <numeric>
#include <utility>

namespace {

// Eight passes of a byte cover a key's 64 bits: few enough places to move entries
// to at once that the writes stay in the caches.
constexpr int kDigitBits = 8;
constexpr int kPasses = 8;
constexpr uint32_t kDigits = uint32_t(1) << kDigitBits;
constexpr uint64_t kSignBit = uint64_t(1) << 63;
constexpr uint64_t kExponentBits = uint64_t(0x7FF) << 52;

struct Entry {
    uint64_t Bits;
    uint32_t Index;
};

// A key's bits as an unsigned number in the order of the keys, -0 as +0: both
// compare equal. Integer work only, so no key raises a floating-point flag.
uint64_t OrderedBits(uint64_t bits) {
    if (bits == kSignBit) return kSignBit;
    return (bits & kSignBit) != 0 ? ~bits : bits | kSignBit;
}

uint32_t DigitOf(uint64_t bits, int pass) {
    return uint32_t(bits >> (pass * kDigitBits)) & (kDigits - 1);
}

// Not a number compares unordered, and the order of a stable sort then
// depends on its steps: that sort itself decides.
std::vector<uint32_t> OrderWithUnordered(std::span<const double> keys) {
    std::vector<uint32_t> order(keys.size());
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(),
                     [&](uint32_t a, uint32_t b) { return keys[a] < keys[b]; });
    return order;
}

}  // namespace

// Each pass moves the entries stably by one digit, the lowest first, so the
// last leaves them ordered by all of them and equal keys in index order. A
// digit all entries share leaves them where they are: its pass is skipped.
std::vector<uint32_t> StableAscendingOrder(std::span<const double> keys) {
    const std::size_t n = keys.size();
    std::vector<Entry> from(n), to(n);
    std::vector<std::array<uint32_t, kDigits>> counts(kPasses);
    for (std::size_t i = 0; i < n; ++i) {
        const uint64_t raw = std::bit_cast<uint64_t>(keys[i]);
        if ((raw & ~kSignBit) > kExponentBits) return OrderWithUnordered(keys);
        from[i] = {OrderedBits(raw), uint32_t(i)};
        for (int pass = 0; pass < kPasses; ++pass) ++counts[pass][DigitOf(from[i].Bits, pass)];
    }
    for (int pass = 0; pass < kPasses && n > 0; ++pass) {
        std::array<uint32_t, kDigits>& start = counts[pass];
        if (start[DigitOf(from[0].Bits, pass)] == n) continue;
        uint32_t sum = 0;
        for (uint32_t& count : start) sum += std::exchange(count, sum);
        for (const Entry& entry : from) to[start[DigitOf(entry.Bits, pass)]++] = entry;
        from.swap(to);
    }
    std::vector<uint32_t> order(n);
    for (std::size_t i = 0; i < n; ++i) order[i] = from[i].Index;
    return order;
}
