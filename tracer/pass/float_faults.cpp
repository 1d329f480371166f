#include "tracer/pass/float_faults.h"

#include <cstdint>

// The flags of both units, x87 and SSE, read and cleared directly: the library
// calls save and reload the whole x87 environment, which costs more than a
// simple pixel. Both units keep the flags in the same bits.
namespace {
constexpr uint32_t kInvalidFlag = 0x01;
constexpr uint32_t kDivisionByZeroFlag = 0x04;
constexpr uint32_t kOverflowFlag = 0x08;
constexpr uint32_t kAllSseFlags = 0x3F;

uint32_t SseControlStatus() {
    uint32_t mxcsr = 0;
    asm volatile("stmxcsr %0" : "=m"(mxcsr));
    return mxcsr;
}
}  // namespace

void ClearFloatFaults() {
    asm volatile("fnclex" ::: "memory");
    const uint32_t mxcsr = SseControlStatus() & ~kAllSseFlags;
    asm volatile("ldmxcsr %0" ::"m"(mxcsr) : "memory");
}

FloatFault RaisedFloatFault() {
    uint16_t x87Status = 0;
    asm volatile("fnstsw %0" : "=am"(x87Status)::"memory");
    const uint32_t raised = x87Status | SseControlStatus();
    if (raised & kInvalidFlag) return FloatFault::InvalidOperation;
    if (raised & kDivisionByZeroFlag) return FloatFault::DivisionByZero;
    if (raised & kOverflowFlag) return FloatFault::Overflow;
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
