// The fault flags are read and cleared directly in both units, x87 and SSE.
#include <gtest/gtest.h>

#include <cfenv>
#include <cstdint>
#include <functional>

#include "geometry/extended.h"
#include "tracer/pass/float_faults.h"

namespace {

// Raises floating-point faults on purpose in the SSE and x87 units and checks which one is
// reported. One test polls the sticky flags in the order clear, raise, read, clear, because a flag
// left by one case would be read as the next one's fault. The other runs each case under traps and
// compares the thread's control state with a snapshot taken before the first case. Operands and
// sinks are volatile so that the arithmetic happens at run time instead of being folded or
// dropped.
volatile double gDoubleZero = 0.0;
volatile double gDoubleHuge = 1e308;
volatile Extended gExtendedZero = 0.0L;
volatile Extended gExtendedHuge = 1e4900L;
volatile double gSink;
volatile Extended gExtendedSink;

// An Expected of None marks arithmetic that raises only underflow or inexact, which must not be
// reported.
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
        {"invalid first",
         [] {
             // The division comes first, yet the invalid operation is expected: sticky flags keep
             // no order, so the polled result follows a fixed precedence, across both units.
             gSink = 1.0 / gDoubleZero;
             gExtendedSink = gExtendedZero / gExtendedZero;
         },
         FloatFault::InvalidOperation},
    };
    for (const FaultCase& c : cases) {
        ClearFloatFaults();
        c.Raise();
        EXPECT_EQ(RaisedFloatFault(), c.Expected) << c.Name;
        ClearFloatFaults();
        EXPECT_EQ(RaisedFloatFault(), FloatFault::None) << c.Name << " cleared";
    }
}

// Mxcsr holds the SSE flags as well as the masks, so a leftover SSE flag also breaks equality.
struct FloatControl {
    uint16_t X87Control = 0, X87Tags = 0;
    uint32_t Mxcsr = 0;
    bool operator==(const FloatControl&) const = default;
};

// The control words, and the x87 tag word: 0xFFFF while its stack is empty.
FloatControl CurrentControl() {
    // The protected-mode environment is 28 bytes, in 32-bit slots: the control word is at index 0,
    // the tag word at index 4.
    uint16_t environment[14] = {};
    asm volatile("fnstenv %0" : "=m"(environment));
    asm volatile("fldcw %0" ::"m"(environment[0]));  // fnstenv masks every fault
    FloatControl control;
    control.X87Control = environment[0];
    control.X87Tags = environment[4];
    asm volatile("stmxcsr %0" : "=m"(control.Mxcsr));
    return control;
}

// The first fault fires a trap, whichever unit raises it, and afterwards the
// thread computes as before: no trap enabled, no flag set, the x87 stack empty.
TEST(FloatFaultTraps, NameTheFirstFaultAndLeaveNoTrace) {
    const FaultCase cases[] = {
        {"1/0 then 0/0",
         [] {
             gSink = 1.0 / gDoubleZero;
             gSink = gDoubleZero / gDoubleZero;
         },
         FloatFault::DivisionByZero},
        {"overflow then 1/0",
         [] {
             gSink = gDoubleHuge * 10.0;
             gSink = 1.0 / gDoubleZero;
         },
         FloatFault::Overflow},
        {"x87 0/0 then overflow",
         [] {
             // An unmasked x87 fault is delivered at the next waiting x87 instruction, here the
             // store, hence before the SSE overflow.
             gExtendedSink = gExtendedZero / gExtendedZero;
             gSink = gDoubleHuge * 10.0;
         },
         FloatFault::InvalidOperation},
        {"x87 overflow on the last store", [] { gSink = double(gExtendedHuge); },
         FloatFault::Overflow},
        {"deep x87 stack",
         [] {
             // The product with zero is harmless and the sum, 2e4900, still fits; multiplying that
             // sum by 1e4900 overflows.
             gExtendedSink = gExtendedHuge * (gExtendedHuge * (gExtendedHuge * gExtendedZero) +
                                              gExtendedHuge * (gExtendedHuge + gExtendedHuge));
         },
         FloatFault::Overflow},
        {"underflow and inexact", [] { gSink = 1e-308 / gDoubleHuge + 1.0 / 3.0; },
         FloatFault::None},
    };
    const FloatControl before = CurrentControl();
    // Two set bits mark a register empty, so eight empty ones give 0xFFFF; without this, equality
    // with the snapshot would not prove an empty stack.
    ASSERT_EQ(before.X87Tags, 0xFFFF);
    for (const FaultCase& c : cases) {
        EXPECT_EQ(FirstTrappedFaultOf(c.Raise), c.Expected) << c.Name;
        EXPECT_EQ(CurrentControl(), before) << c.Name;
        EXPECT_EQ(fegetexcept(), 0) << c.Name;
        EXPECT_EQ(RaisedFloatFault(), FloatFault::None) << c.Name;
        gExtendedSink = gExtendedHuge * gExtendedZero + 1.0L;  // the x87 unit works as before
        EXPECT_EQ(gExtendedSink, 1.0L) << c.Name;
    }
}

}  // namespace
