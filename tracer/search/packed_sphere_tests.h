#pragma once

#include <emmintrin.h>

#include <cstdint>

#include "tracer/search/ball_reach.h"
#include "tracer/search/culling_bounds.h"

// The values of a culling ray that the tests of two spheres at once read,
// each in both lanes.
struct PackedLineRay {
    explicit PackedLineRay(const CullingRay& ray)
        : Margin(_mm_set1_pd(ray.Margin)), DirectionSquared(_mm_set1_pd(ray.DirectionSquared)) {
        for (int axis = 0; axis < 3; ++axis) {
            Origin[axis] = _mm_set1_pd(ray.Origin[axis]);
            Direction[axis] = _mm_set1_pd(ray.Direction[axis]);
        }
    }
    __m128d Origin[3];
    __m128d Direction[3];
    __m128d Margin;
    __m128d DirectionSquared;
};

// LineMayHit of two spheres at once, sphere k's centre and reach in lane k:
// lane by lane the same arithmetic, so the same answers; bit k of the result
// is set when sphere k passes. No value here is ever NaN or overflows, for
// culled spheres and prepared rays.
[[gnu::always_inline]] inline int LinesMayHit(__m128d x, __m128d y, __m128d z, __m128d reach,
                                              const PackedLineRay& ray) {
    const __m128d lx = _mm_sub_pd(x, ray.Origin[0]);
    const __m128d ly = _mm_sub_pd(y, ray.Origin[1]);
    const __m128d lz = _mm_sub_pd(z, ray.Origin[2]);
    const __m128d* d = ray.Direction;
    const __m128d cx = _mm_sub_pd(_mm_mul_pd(ly, d[2]), _mm_mul_pd(lz, d[1]));
    const __m128d cy = _mm_sub_pd(_mm_mul_pd(lz, d[0]), _mm_mul_pd(lx, d[2]));
    const __m128d cz = _mm_sub_pd(_mm_mul_pd(lx, d[1]), _mm_mul_pd(ly, d[0]));
    const __m128d grown = _mm_add_pd(reach, ray.Margin);
    const __m128d square =
        _mm_add_pd(_mm_add_pd(_mm_mul_pd(cx, cx), _mm_mul_pd(cy, cy)), _mm_mul_pd(cz, cz));
    const __m128d bound = _mm_mul_pd(_mm_mul_pd(grown, grown), ray.DirectionSquared);
    return _mm_movemask_pd(_mm_cmple_pd(square, bound));
}

// MayBeatBest of two spheres at once, as LinesMayHit: lane by lane the same
// arithmetic, every case of it worked out and the one MayBeatBest takes
// kept. The cases it does not take raise no flag either: its bounds on every
// value hold whatever the sign of b.
[[gnu::always_inline]] inline int MayBeatBestPair(__m128d x, __m128d y, __m128d z, __m128d reach,
                                                  const PackedLineRay& packed,
                                                  const CullingRay& ray, int64_t best) {
    const __m128d lx = _mm_sub_pd(packed.Origin[0], x);
    const __m128d ly = _mm_sub_pd(packed.Origin[1], y);
    const __m128d lz = _mm_sub_pd(packed.Origin[2], z);
    const __m128d* d = packed.Direction;
    const __m128d b =
        _mm_add_pd(_mm_add_pd(_mm_mul_pd(lx, d[0]), _mm_mul_pd(ly, d[1])), _mm_mul_pd(lz, d[2]));
    const __m128d rho = _mm_add_pd(reach, packed.Margin);
    const __m128d lengths =
        _mm_add_pd(_mm_add_pd(_mm_mul_pd(lx, lx), _mm_mul_pd(ly, ly)), _mm_mul_pd(lz, lz));
    const __m128d behind = _mm_cmpge_pd(b, _mm_setzero_pd());
    const __m128d nearStart = _mm_cmpngt_pd(lengths, _mm_mul_pd(rho, rho));
    const double limit = BeatingLimit(ray, best);
    const __m128d ahead = _mm_cmpgt_pd(b, _mm_set1_pd(-(limit * ray.DirectionSquared)));
    const __m128d t = _mm_set1_pd(limit);
    const __m128d qx = _mm_add_pd(lx, _mm_mul_pd(t, d[0]));
    const __m128d qy = _mm_add_pd(ly, _mm_mul_pd(t, d[1]));
    const __m128d qz = _mm_add_pd(lz, _mm_mul_pd(t, d[2]));
    const __m128d allowed =
        _mm_add_pd(rho, _mm_set1_pd(kRelativeSlack * limit * ray.DirectionTaxicabNorm));
    const __m128d q =
        _mm_add_pd(_mm_add_pd(_mm_mul_pd(qx, qx), _mm_mul_pd(qy, qy)), _mm_mul_pd(qz, qz));
    const __m128d nearEnd = _mm_cmpngt_pd(q, _mm_mul_pd(allowed, allowed));
    const __m128d before = _mm_or_pd(ahead, nearEnd);
    return _mm_movemask_pd(_mm_or_pd(_mm_and_pd(behind, nearStart), _mm_andnot_pd(behind, before)));
}
