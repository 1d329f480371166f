// The fault flags are read and cleared directly in both units, x87 and SSE.
#include <gtest/gtest.h>

#include <functional>

#include "geometry/extended.h"
#include "tracer/pass/float_faults.h"

namespace {

volatile double gDoubleZero = 0.0;
volatile double gDoubleHuge = 1e308;
volatile Extended gExtendedZero = 0.0L;
volatile Extended gExtendedHuge = 1e4900L;
volatile double gSink;
volatile Extended gExtendedSink;

struct FaultCase {
    const char* Name;
    std::function<void()> Raise;
    FloatFault Expected;
};

TEST(FloatFaultFlags, EachUnitsFaultIsSeenAndCleared) {
    const FaultCase cases[] = {
        {"SSE 0/0", [] { gSink = gDoubleZero / gDoubleZero; }, FloatFault::InvalidOperation},
        {"SSE 1/0", [] { gSink = 1.0 / gDoubleZero; }, FloatFault::DivisionByZero},
        {"SSE overflow", [] { gSink = gDoubleHuge * 10.0; }, FloatFault::Overflow},
        {"SSE underflow", [] { gSink = 1e-308 / gDoubleHuge; }, FloatFault::None},
        {"x87 0/0", [] { gExtendedSink = gExtendedZero / gExtendedZero; },
         FloatFault::InvalidOperation},
        {"x87 1/0", [] { gExtendedSink = 1.0L / gExtendedZero; }, FloatFault::DivisionByZero},
        {"x87 overflow", [] { gExtendedSink = gExtendedHuge * gExtendedHuge; },
         FloatFault::Overflow},
        {"x87 inexact", [] { gExtendedSink = 1.0L / (gExtendedZero + 3.0L); }, FloatFault::None},
        {"invalid first", [] {
             gSink = 1.0 / gDoubleZero;
             gExtendedSink = gExtendedZero / gExtendedZero;
         }, FloatFault::InvalidOperation},
    };
    for (const FaultCase& c : cases) {
        ClearFloatFaults();
        c.Raise();
        EXPECT_EQ(RaisedFloatFault(), c.Expected) << c.Name;
        ClearFloatFaults();
        EXPECT_EQ(RaisedFloatFault(), FloatFault::None) << c.Name << " cleared";
    }
}

}  // namespace
