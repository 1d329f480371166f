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
    JudgedSphere judged;
    judged.Half = SphereBoxHalfExtent(sphere);
    judged.Entry = EntrySphere::Of(sphere);
    return judged;
}

SphereNeighbours::SphereNeighbours(const std::vector<CulledSphere>& spheres,
                                   std::size_t objectCount)
    : Judged(objectCount) {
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
    uint32_t listed = 0;
    for (const CulledSphere& entry : spheres) {
        const std::size_t index = std::size_t(entry.Index);
        if (counts[index] > kMaxNeighbours) continue;
        Judged[index].FirstNeighbour = listed;
        Judged[index].NeighbourCount = int32_t(counts[index]);
        listed += counts[index];
    }
    Listed.resize(listed);
    std::vector<uint32_t> filled(objectCount, 0);
    const auto add = [&](uint32_t to, uint32_t neighbour) {
        const JudgedSphere& judged = Judged[to];
        if (judged.NeighbourCount >= 0) Listed[judged.FirstNeighbour + filled[to]++] = neighbour;
    };
    for (const auto& [a, b] : pairs) add(a, b), add(b, a);
}

bool SphereNeighbours::NoOtherHitNear(int32_t index, const VECTOR_3D& P) const {
    if (index < 0 || std::size_t(index) >= Judged.size()) return false;
    const JudgedSphere& own = Judged[std::size_t(index)];
    if (own.NeighbourCount < 0) return false;
    const auto within = [&P](const JudgedSphere& box, double reach) {
        const VECTOR_3D& c = box.Entry.Center;
        return std::islessequal(std::fabs(P.x - c.x), box.Half + reach) &&
               std::islessequal(std::fabs(P.y - c.y), box.Half + reach) &&
               std::islessequal(std::fabs(P.z - c.z), box.Half + reach);
    };
    if (!within(own, kPointOffBox)) return false;
    const uint32_t* first = Listed.data() + own.FirstNeighbour;
    for (const uint32_t* neighbour = first; neighbour != first + own.NeighbourCount; ++neighbour) {
        if (within(Judged[*neighbour], kHitReachFromBox)) return false;
    }
    return true;
}

std::size_t SphereNeighbours::MemoryBytes() const {
    return Judged.capacity() * sizeof(JudgedSphere) + Listed.capacity() * sizeof(uint32_t);
}
