/*
 * Works out the shadow ray bounds from a block of lights towards one point, two lights at a time
 * in SSE2 registers. The constructor lays the lights' positions out by coordinate and pads them to
 * whole blocks, so that pairs can be loaded directly. Towards walks a block pair by pair, and
 * PairTowards computes directions, lengths and validity in both lanes and writes two finished
 * bounds. Conditions are lane masks instead of branches, turned into bits only at the end.
 * Operations keep the scalar code's order, because another order could round differently.
 */
#include "tracer/shadows/light_blocks.h"

#include <emmintrin.h>

#include <new>

namespace {

// Two doubles per register. Every value below is finite and at most 2^40 or
// so (positions within 2^16, P's too, the own sphere's within them), so no
// step faults and the ordered comparisons meet no NaN.
using Pair = __m128d;

Pair Broadcast(double value) {
    return _mm_set1_pd(value);
}

Pair Magnitude(Pair v) {
    // Only the sign bit is set in -0.0, so and-not clears the sign and keeps the rest.
    return _mm_andnot_pd(_mm_set1_pd(-0.0), v);
}

// DoubleDot's sum, in its order.
Pair PairDot(Pair ax, Pair ay, Pair az, Pair bx, Pair by, Pair bz) {
    // Floating-point addition is not associative: x and y are summed before z so that the rounding
    // matches the scalar sum.
    return _mm_add_pd(_mm_add_pd(_mm_mul_pd(ax, bx), _mm_mul_pd(ay, by)), _mm_mul_pd(az, bz));
}

Pair Between(Pair v, double low, double high) {
    return _mm_and_pd(_mm_cmpge_pd(v, Broadcast(low)), _mm_cmple_pd(v, Broadcast(high)));
}

// Classify's steps for the own sphere up to EnteredNearP, in their order:
// where true, Classify finds the entry at P.
Pair EntersNearP(Pair M, Pair b, Pair c, Pair directionSquared, Pair toP) {
    using Steps = ShadowRayBounds::ClassifySteps;
    const Pair discError = _mm_mul_pd(_mm_mul_pd(M, M), Broadcast(Steps::kDiscriminantBound));
    const Pair disc = _mm_sub_pd(_mm_mul_pd(b, b), _mm_mul_pd(directionSquared, c));
    // A discriminant this close to its error bound is left undecided, and the lane comes out
    // false.
    const Pair certain = _mm_cmpge_pd(disc, _mm_mul_pd(Broadcast(4.0), discError));
    // The entry -b - sqrt(disc) lies at P when sqrt(disc) equals Y = -(toP + b). With toP 10 and b
    // -13, Y is 3, and a disc of 9 puts the entry at 13 - 3 = 10.
    const Pair Y = _mm_xor_pd(_mm_add_pd(toP, b), Broadcast(-0.0));
    const Pair window = Broadcast(Steps::kNearPWindow);
    const Pair inWindow =
        _mm_and_pd(_mm_cmpge_pd(toP, Broadcast(Steps::kNearPLeastToP)), _mm_cmpge_pd(Y, window));
    // Comparing disc with squares avoids the square root. That is valid only where low is not
    // negative, which inWindow ensures by asking for Y >= window.
    const Pair low = _mm_sub_pd(Y, window), high = _mm_add_pd(Y, window);
    const Pair near = _mm_and_pd(_mm_cmpge_pd(disc, _mm_mul_pd(low, low)),
                                 _mm_cmple_pd(disc, _mm_mul_pd(high, high)));
    return _mm_and_pd(_mm_and_pd(certain, inWindow), near);
}

double Low(Pair v) {
    return _mm_cvtsd_f64(v);
}

double High(Pair v) {
    return _mm_cvtsd_f64(_mm_unpackhi_pd(v, v));
}

}  // namespace

LightBlocks::LightBlocks(const std::vector<EntryPoint>& lights) : Lights(lights) {
    // Rounds up to whole blocks: 9 lights become 16 places, and none stay none.
    const std::size_t padded =
        (lights.size() + BlockBounds::kLights - 1) / BlockBounds::kLights * BlockBounds::kLights;
    Lights.resize(padded);
    X.assign(padded, 0.0), Y.assign(padded, 0.0), Z.assign(padded, 0.0);
    Largest.assign(padded, 1.0);
    for (std::size_t i = 0; i < lights.size(); ++i) {
        // A light outside the bounds keeps the origin and a Largest of 1, harmless inputs for the
        // lane it shares with a neighbour.
        if (!lights[i].Within) continue;
        X[i] = lights[i].Position.x, Y[i] = lights[i].Position.y, Z[i] = lights[i].Position.z;
        Largest[i] = lights[i].Largest;
    }
}

// Beyond the bounds nothing is worked out: FromLight itself tells so.
void LightBlocks::Towards(int32_t first, int32_t count, const EntryPoint& P, const EntrySphere* own,
                          BlockBounds& bounds) const {
    if (!P.Within) {
        for (int32_t i = 0; i < count; ++i) {
            // The union holds no live bounds at first, so placement new creates each one.
            new (&bounds.Bounds[i])
                ShadowRayBounds(ShadowRayBounds::FromLight(Lights[std::size_t(first + i)], P));
        }
        return;
    }
    // An odd count writes one bounds more than asked: 5 lights fill 6 places. This fits because
    // kLights is even and the lights are padded.
    for (int32_t i = 0; i < count; i += 2) {
        PairTowards(std::size_t(first + i), P, own, &bounds.Bounds[i]);
    }
}

// FromLight, Prepare, and Classify's steps up to EnteredNearP, lane by lane;
// a light within 1 of P divides by 1 instead, its bounds unused.
void LightBlocks::PairTowards(std::size_t at, const EntryPoint& P, const EntrySphere* own,
                              ShadowRayBounds* bounds) const {
    constexpr double kUnitLengthTolerance = ShadowRayBounds::ClassifySteps::kUnitLengthTolerance;
    const Pair one = Broadcast(1.0);
    const Pair sx = _mm_loadu_pd(&X[at]), sy = _mm_loadu_pd(&Y[at]), sz = _mm_loadu_pd(&Z[at]);
    const Pair dx = _mm_sub_pd(Broadcast(P.Position.x), sx);
    const Pair dy = _mm_sub_pd(Broadcast(P.Position.y), sy);
    const Pair dz = _mm_sub_pd(Broadcast(P.Position.z), sz);
    const Pair length = _mm_sqrt_pd(PairDot(dx, dy, dz, dx, dy, dz));
    const Pair farEnough = _mm_cmpge_pd(length, one);
    // Selects the divisor by mask: lengths 4 and 0.5 give divisors 4 and 1. A light exactly at P
    // therefore never causes a division by zero.
    const Pair inverse =
        _mm_div_pd(one, _mm_or_pd(_mm_and_pd(farEnough, length), _mm_andnot_pd(farEnough, one)));
    const Pair ux = _mm_mul_pd(dx, inverse), uy = _mm_mul_pd(dy, inverse),
               uz = _mm_mul_pd(dz, inverse);
    const Pair squared = PairDot(ux, uy, uz, ux, uy, uz);
    // Rounding can push a component past 1 or the squared length off 1, so the computed direction
    // is checked before its bounds count as usable.
    const Pair unit = _mm_and_pd(
        _mm_and_pd(_mm_cmple_pd(Magnitude(ux), one), _mm_cmple_pd(Magnitude(uy), one)),
        _mm_and_pd(_mm_cmple_pd(Magnitude(uz), one),
                   Between(squared, 1.0 - kUnitLengthTolerance, 1.0 + kUnitLengthTolerance)));
    const Pair usable = _mm_and_pd(farEnough, unit);
    const Pair largest = _mm_max_pd(_mm_loadu_pd(&Largest[at]), Broadcast(P.Largest));
    int atP = 0;
    if (own != nullptr) {
        const Pair lx = _mm_sub_pd(sx, Broadcast(own->Center.x));
        const Pair ly = _mm_sub_pd(sy, Broadcast(own->Center.y));
        const Pair lz = _mm_sub_pd(sz, Broadcast(own->Center.z));
        const Pair M = _mm_max_pd(largest, Broadcast(own->Largest));
        const Pair b = PairDot(lx, ly, lz, ux, uy, uz);
        const Pair c = _mm_sub_pd(PairDot(lx, ly, lz, lx, ly, lz), Broadcast(own->RadiusSquared));
        atP = _mm_movemask_pd(EntersNearP(M, b, c, squared, length));
    }
    const int usableLanes = _mm_movemask_pd(usable);
    // Movemask puts the low lane in bit 0 and the high lane in bit 1. Within is tested separately,
    // since a light replaced by the origin can still pass the lane checks.
    const bool usable0 = Lights[at].Within && (usableLanes & 1) != 0;
    const bool usable1 = Lights[at + 1].Within && (usableLanes & 2) != 0;
    // The entry flag is tied to usable, because the lanes compute it for unusable directions too;
    // without an own sphere, atP stays 0.
    new (&bounds[0]) ShadowRayBounds(Lights[at].Position, {Low(ux), Low(uy), Low(uz)}, Low(squared),
                                     Low(length), Low(largest), usable0, usable0 && (atP & 1));
    new (&bounds[1])
        ShadowRayBounds(Lights[at + 1].Position, {High(ux), High(uy), High(uz)}, High(squared),
                        High(length), High(largest), usable1, usable1 && (atP & 2));
}
