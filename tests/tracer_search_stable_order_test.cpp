/*
 * Checks StableAscendingOrder against a reference permutation that std::stable_sort produces from
 * the same keys. The keys are written out by hand, drawn from a short list of values or spread
 * uniformly over a range. Random keys come from fixed seeds, so a failing case repeats on the next
 * run.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "tracer/search/stable_order.h"

namespace {

// Sorts positions, not keys: {2.0, 1.0, 2.0} gives {1, 0, 2}.
std::vector<uint32_t> StableSortOrder(const std::vector<double>& keys) {
    std::vector<uint32_t> order(keys.size());
    // Stability keeps tied entries as they start out, so starting from ascending positions puts
    // the lower position first in a tie.
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(),
                     [&](uint32_t a, uint32_t b) { return keys[a] < keys[b]; });
    return order;
}

// Drawing with replacement from a few values forces many ties. The list must not be empty, or
// size() - 1 wraps around.
std::vector<double> Drawn(std::size_t count, uint32_t seed, std::vector<double> values) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<std::size_t> pick(0, values.size() - 1);
    std::vector<double> keys(count);
    for (double& key : keys) key = values[pick(random)];
    return keys;
}

std::vector<double> Spread(std::size_t count, uint32_t seed, double low, double high) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> draw(low, high);
    std::vector<double> keys(count);
    for (double& key : keys) key = draw(random);
    return keys;
}

}  // namespace

// The order is the one a stable sort by < gives, for keys that differ only in
// their lowest bits, in their sign or their exponent, that tie (+0 with -0
// among them), that all agree, or that include values no sort orders.
TEST(StableAscendingOrder, IsTheStableSortOrder) {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    // The smallest positive double: it and its negative must sort apart from the zeros, which tie
    // with each other.
    const double tiny = std::numeric_limits<double>::denorm_min();
    // One step above 1.0, so an order that ignored the lowest bit would take the two for a tie.
    const double next = std::nextafter(1.0, 2.0);
    const struct {
        std::string What;
        std::vector<double> Keys;
    } cases[] = {
        {"none", {}},
        {"one", {3.5}},
        {"all equal", std::vector<double>(300, -7.25)},
        {"zeros of both signs", Drawn(500, 1, {0.0, -0.0})},
        {"ties among a few values", Drawn(2000, 2, {-4.0, 1.0, next, 1e9, -0.0, 0.0, 2.5})},
        {"extremes", Drawn(1000, 3,
                           {-kInf, kInf, -tiny, tiny, 0.0, -0.0, std::numeric_limits<double>::max(),
                            -std::numeric_limits<double>::max(), -1.0, 1.0})},
        {"distances", Spread(5000, 4, -4.0, 2000.0)},
        {"distances within one unit", Spread(5000, 5, 1000.0, 1001.0)},
        {"signs and magnitudes", Spread(5000, 6, -1e300, 1e300)},
        {"not a number among them", Drawn(200, 7, {kNaN, -kNaN, 1.0, -2.0, 0.0, kInf})},
    };
    for (const auto& c : cases) {
        // Positions are compared, so two tied keys in swapped order fail even though the keys
        // themselves ascend.
        EXPECT_EQ(StableAscendingOrder(c.Keys), StableSortOrder(c.Keys)) << c.What;
    }
}
