#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

// The floating-point faults that end a render: invalid operation, division by
// zero and overflow. Underflow and inexact results are not faults.
enum class FloatFault { None, InvalidOperation, DivisionByZero, Overflow };

// Clears the fault flags of the calling thread.
void ClearFloatFaults();

// The fault raised since the last clear on the calling thread; when several
// were, the first of invalid operation, division by zero, overflow.
FloatFault RaisedFloatFault();

// Runs trace with the three faults trapping on the calling thread alone and
// gives the kind of the first that fired, as a trap names the first faulting
// operation; None when none did. trace must own nothing that needs releasing
// when it is cut short. The masks and the x87 state are restored afterwards,
// the flags cleared.
FloatFault FirstTrappedFault(void (*trace)(const void*), const void* context);

template <class Trace>
FloatFault FirstTrappedFaultOf(const Trace& trace) {
    return FirstTrappedFault([](const void* c) { (*static_cast<const Trace*>(c))(); }, &trace);
}

// "Invalid floating point operation", "Floating point division by zero",
// "Floating point overflow".
const char* FloatFaultMessage(FloatFault fault);

// The one error a render pass raises: a floating-point fault at a pixel.
class RenderError : public std::runtime_error {
  public:
    RenderError(FloatFault fault, int32_t column, int32_t row)
        : std::runtime_error(FloatFaultMessage(fault)), Fault(fault), Column(column), Row(row) {}

    FloatFault Fault;
    int32_t Column;  // picture position of the pixel that faulted
    int32_t Row;
};
