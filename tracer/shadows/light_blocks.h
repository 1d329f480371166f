#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tracer/shadows/sphere_entry.h"

// Room for the bounds of one block's lights, made only as they are worked out.
class BlockBounds {
  public:
    static constexpr int32_t kLights = 8;

    BlockBounds() {}
    const ShadowRayBounds& operator[](int32_t light) const { return Bounds[light]; }

  private:
    friend class LightBlocks;
    union {
        ShadowRayBounds Bounds[kLights];
    };
};

// The lights' positions by coordinate, in blocks of BlockBounds::kLights, so
// that the bounds from every light of a block towards one point are worked
// out together, two lights to an instruction: the same operations in the same
// order as ShadowRayBounds::FromLight, so the same values.
class LightBlocks {
  public:
    explicit LightBlocks(const std::vector<EntryPoint>& lights);

    // The bounds from lights first to first + count - 1 (first a multiple of
    // kLights, count at most kLights) towards P, each as FromLight gives it
    // (and the rest of the block's room filled).
    // own: P's own sphere, where it lies within the bounds, else null; each
    // bounds then tells whether Classify(*own) finds the entry at P without
    // its square root (see ShadowRayBounds::EntersOwnSphereAtP).
    void Towards(int32_t first, int32_t count, const EntryPoint& P, const EntrySphere* own,
                 BlockBounds& bounds) const;

  private:
    // Lights at to at + 1, the bounds written from bounds; bits: bit 0 and 1
    // for the two lights, usable and entering the own sphere at P.
    void PairTowards(std::size_t at, const EntryPoint& P, const EntrySphere* own,
                     ShadowRayBounds* bounds) const;

    // By light, padded to whole blocks (the padding's bounds are never read).
    std::vector<EntryPoint> Lights;
    // The position where it lies within the bounds, else the origin, so that
    // no step of a light whose bounds are unused can fault.
    std::vector<double> X, Y, Z, Largest;
};
