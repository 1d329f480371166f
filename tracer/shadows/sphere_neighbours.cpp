#include "tracer/shadows/sphere_neighbours.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "tracer/search/culling_bounds.h"

namespace {

// Pairs compared per sphere before the sweep gives up and keeps no lists.
constexpr std::size_t kMaxComparisonsPerSphere = 64;
// A hit lies within the ray's margin (below 0.2) of its box, and within 0 of P
// less than 1 from P on every axis; the rest covers rounding.
constexpr double kHitReachFromBox = 1.21;
constexpr double kPointOffBox = 0.01;

struct SweptBox {
    uint32_t Index;
    double Center[3];
    double Half;  // grown by half the gap
};

double Spread(const std::vector<SweptBox>& boxes, int axis) {
    double low = INFINITY, high = -INFINITY;
    for (const SweptBox& box : boxes) {
        low = std::min(low, box.Center[axis]);
        high = std::max(high, box.Center[axis]);
    }
    return high - low;
}

bool Overlap(const SweptBox& a, const SweptBox& b) {
    for (int axis = 0; axis < 3; ++axis) {
        if (std::fabs(a.Center[axis] - b.Center[axis]) > a.Half + b.Half) return false;
    }
    return true;
}

// The neighbour pairs, by a sweep along the axis the centres spread most over:
// only boxes whose extents overlap along it are compared; each pair once, in
// the order found. False where that takes too many comparisons.
using Pair = std::pair<uint32_t, uint32_t>;
bool NeighbourPairs(std::vector<SweptBox> boxes, std::vector<Pair>& pairs) {
    int axis = 0;
    for (int other = 1; other < 3; ++other) {
        if (Spread(boxes, other) > Spread(boxes, axis)) axis = other;
    }
    std::sort(boxes.begin(), boxes.end(), [axis](const SweptBox& a, const SweptBox& b) {
        return a.Center[axis] - a.Half < b.Center[axis] - b.Half;
    });
    std::size_t budget = kMaxComparisonsPerSphere * boxes.size();
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        const double end = boxes[i].Center[axis] + boxes[i].Half;
        for (std::size_t j = i + 1;
             j < boxes.size() && boxes[j].Center[axis] - boxes[j].Half <= end; ++j) {
            if (budget-- == 0) return false;
            if (!Overlap(boxes[i], boxes[j])) continue;
            pairs.push_back({boxes[i].Index, boxes[j].Index});
        }
    }
    return true;
}

}  // namespace

// A culled sphere's half extent is at least kAbsoluteMargin, so never 0.
JudgedSphere JudgedSphere::Of(const SPHERE& sphere) {
    return {SphereBoxHalfExtent(sphere), EntrySphere::Of(sphere)};
}

SphereNeighbours::SphereNeighbours(const std::vector<CulledSphere>& spheres,
                                   std::size_t objectCount)
    : Judged(objectCount), Start(objectCount + 1, 0), HasList(objectCount, false) {
    std::vector<SweptBox> swept;
    swept.reserve(spheres.size());
    for (const CulledSphere& entry : spheres) {
        const VECTOR_3D& c = entry.Sphere->GetCenter();
        const double half = SphereBoxHalfExtent(*entry.Sphere);
        Judged[std::size_t(entry.Index)] = JudgedSphere::Of(*entry.Sphere);
        swept.push_back({uint32_t(entry.Index), {c.x, c.y, c.z}, half + 0.5 * kNeighbourGap});
    }
    std::vector<Pair> pairs;
    if (!NeighbourPairs(std::move(swept), pairs)) return;
    // Each sphere's neighbours in the order found, laid out by a count of each
    // sphere's and a pass over the pairs, not a list of its own per sphere.
    std::vector<uint32_t> counts(objectCount, 0);
    for (const auto& [a, b] : pairs) ++counts[a], ++counts[b];
    for (const CulledSphere& entry : spheres) {
        HasList[std::size_t(entry.Index)] = counts[std::size_t(entry.Index)] <= kMaxNeighbours;
    }
    for (std::size_t i = 0; i < objectCount; ++i) {
        Start[i + 1] = Start[i] + (HasList[i] ? counts[i] : 0);
    }
    Listed.resize(Start[objectCount]);
    std::vector<uint32_t> filled(Start.begin(), Start.end() - 1);
    for (const auto& [a, b] : pairs) {
        if (HasList[a]) Listed[filled[a]++] = b;
        if (HasList[b]) Listed[filled[b]++] = a;
    }
}

bool SphereNeighbours::NoOtherHitNear(int32_t index, const VECTOR_3D& P) const {
    if (index < 0 || std::size_t(index) >= HasList.size() || !HasList[std::size_t(index)]) {
        return false;
    }
    const auto within = [&P](const JudgedSphere& box, double reach) {
        const VECTOR_3D& c = box.Entry.Center;
        return std::islessequal(std::fabs(P.x - c.x), box.Half + reach) &&
               std::islessequal(std::fabs(P.y - c.y), box.Half + reach) &&
               std::islessequal(std::fabs(P.z - c.z), box.Half + reach);
    };
    if (!within(Judged[std::size_t(index)], kPointOffBox)) return false;
    for (uint32_t i = Start[std::size_t(index)]; i < Start[std::size_t(index) + 1]; ++i) {
        if (within(Judged[Listed[i]], kHitReachFromBox)) return false;
    }
    return true;
}

std::size_t SphereNeighbours::MemoryBytes() const {
    return Judged.capacity() * sizeof(JudgedSphere) +
           (Start.capacity() + Listed.capacity()) * sizeof(uint32_t) + HasList.capacity() / 8;
}
