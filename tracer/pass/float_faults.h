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
