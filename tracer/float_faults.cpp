/*
 * Turns the floating-point exception flags into a single fault value and its message. The flags
 * are sticky, so clear them before the computation whose faults are to be read.
 */
#include "tracer/float_faults.h"

#include <cfenv>

void ClearFloatFaults() { std::feclearexcept(FE_ALL_EXCEPT); }

FloatFault RaisedFloatFault() {
    const int raised = std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
    // With several flags raised, the first test that matches wins; invalid operation hides
    // overflow.
    if (raised & FE_INVALID) return FloatFault::InvalidOperation;
    if (raised & FE_DIVBYZERO) return FloatFault::DivisionByZero;
    if (raised & FE_OVERFLOW) return FloatFault::Overflow;
    return FloatFault::None;
}

const char* FloatFaultMessage(FloatFault fault) {
    switch (fault) {
        case FloatFault::InvalidOperation: return "Invalid floating point operation";
        case FloatFault::DivisionByZero: return "Floating point division by zero";
        case FloatFault::Overflow: return "Floating point overflow";
        case FloatFault::None: break;
    }
    return "No floating point fault";
}
