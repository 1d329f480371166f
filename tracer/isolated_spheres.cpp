/*
 * Grows each culled sphere's box by half the isolation gap, sorts the boxes by lower edge along
 * one axis and marks both spheres of each overlapping pair as crowded. The flags follow sorted
 * order, and each box's Index carries them back to object order at the end. Running out of
 * comparisons leaves the whole result false.
 */
#include "tracer/isolated_spheres.h"

#include <algorithm>
#include <cmath>

#include "tracer/culling_bounds.h"

namespace {

// Pairs compared per sphere before the sweep gives up, marking none isolated.
constexpr std::size_t kMaxComparisonsPerSphere = 64;

struct SphereBox {
    std::size_t Index;
    double Center[3];
    double Half;  // the box half extent grown by half the gap
};

double Spread(const std::vector<SphereBox>& boxes, int axis) {
    double low = INFINITY, high = -INFINITY;
    for (const SphereBox& box : boxes) {
        low = std::min(low, box.Center[axis]);
        high = std::max(high, box.Center[axis]);
    }
    return high - low;
}

bool Overlap(const SphereBox& a, const SphereBox& b) {
    for (int axis = 0; axis < 3; ++axis) {
        // Strictly greater, so boxes exactly the gap apart still count as overlapping.
        if (std::fabs(a.Center[axis] - b.Center[axis]) > a.Half + b.Half) return false;
    }
    return true;
}

}  // namespace

// A sweep along the axis the centres spread most over: only boxes whose
// extents overlap along it are compared.
std::vector<bool> IsolatedSpheres(const std::vector<CulledSphere>& spheres,
                                  std::size_t objectCount) {
    std::vector<bool> isolated(objectCount, false);
    std::vector<SphereBox> boxes;
    boxes.reserve(spheres.size());
    for (const CulledSphere& entry : spheres) {
        const VECTOR_3D& c = entry.Sphere->GetCenter();
        // Half the gap on each side adds up to the full 1.5 per pair: half extents of 10 become
        // 10.75, so centres 21 apart overlap and 22 apart do not.
        const double half = SphereBoxHalfExtent(*entry.Sphere) + 0.5 * kIsolationGap;
        boxes.push_back({std::size_t(entry.Index), {c.x, c.y, c.z}, half});
    }
    int axis = 0;
    for (int other = 1; other < 3; ++other) {
        if (Spread(boxes, other) > Spread(boxes, axis)) axis = other;
    }
    // The inner loop stops at the first lower edge beyond its box's end, which is right only in
    // this order.
    std::sort(boxes.begin(), boxes.end(), [axis](const SphereBox& a, const SphereBox& b) {
        return a.Center[axis] - a.Half < b.Center[axis] - b.Half;
    });
    std::vector<bool> crowded(boxes.size(), false);
    std::size_t budget = kMaxComparisonsPerSphere * boxes.size();
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        const double end = boxes[i].Center[axis] + boxes[i].Half;
        for (std::size_t j = i + 1;
             j < boxes.size() && boxes[j].Center[axis] - boxes[j].Half <= end; ++j) {
            // Nothing has been written to isolated yet, so this answers false for every object.
            if (budget-- == 0) return isolated;
            if (Overlap(boxes[i], boxes[j])) crowded[i] = crowded[j] = true;
        }
    }
    for (std::size_t i = 0; i < boxes.size(); ++i) isolated[boxes[i].Index] = !crowded[i];
    return isolated;
}
