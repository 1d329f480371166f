#include "tracer/pass/float_faults.h"

#include <ucontext.h>

#include <cfenv>
#include <csetjmp>
#include <csignal>
#include <cstdint>
#include <mutex>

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

FloatFault FirstOfFlags(uint32_t raised) {
    if (raised & kInvalidFlag) return FloatFault::InvalidOperation;
    if (raised & kDivisionByZeroFlag) return FloatFault::DivisionByZero;
    if (raised & kOverflowFlag) return FloatFault::Overflow;
    return FloatFault::None;
}

// Where a trap returns to on its thread, and what it found.
struct Trap {
    sigjmp_buf Return;
    volatile FloatFault Fired = FloatFault::None;
};

thread_local Trap* ActiveTrap = nullptr;
struct sigaction PreviousAction;

FloatFault TrappedKind(const siginfo_t& info, const ucontext_t& context) {
    // The x87 unit reports a fault at its next instruction: one still pending
    // when the SSE unit traps came first.
    if (const auto* fpu = context.uc_mcontext.fpregs) {
        const FloatFault pending = FirstOfFlags(fpu->swd & ~fpu->cwd);
        if (pending != FloatFault::None) return pending;
    }
    switch (info.si_code) {
        case FPE_FLTINV:
            return FloatFault::InvalidOperation;
        case FPE_FLTDIV:
            return FloatFault::DivisionByZero;
        case FPE_FLTOVF:
            return FloatFault::Overflow;
        default:
            return FloatFault::None;
    }
}

bool IsFloatTrap(int code) {
    return code == FPE_FLTINV || code == FPE_FLTDIV || code == FPE_FLTOVF;
}

void OnFloatTrap(int signal, siginfo_t* info, void* context) {
    Trap* trap = ActiveTrap;
    if (trap == nullptr || !IsFloatTrap(info->si_code)) {
        // Not a trap of ours: a fault comes again on return, a signal sent by
        // a program is sent again, and either meets what was there before.
        sigaction(signal, &PreviousAction, nullptr);
        if (info->si_code <= 0) raise(signal);
        return;
    }
    trap->Fired = TrappedKind(*info, *static_cast<const ucontext_t*>(context));
    siglongjmp(trap->Return, 1);
}

void InstallTrapHandler() {
    struct sigaction action {};
    action.sa_sigaction = OnFloatTrap;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    sigaction(SIGFPE, &action, &PreviousAction);
}

// A jump out of the middle of a computation can leave values on the x87
// stack and the handler's own state in both units: start the x87 afresh and
// give both their control words back.
void RestoreFloatState(uint16_t x87Control, uint32_t mxcsr) {
    asm volatile("fninit" ::: "memory");
    asm volatile("fldcw %0" ::"m"(x87Control) : "memory");
    const uint32_t cleared = mxcsr & ~kAllSseFlags;
    asm volatile("ldmxcsr %0" ::"m"(cleared) : "memory");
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
    return FirstOfFlags(x87Status | SseControlStatus());
}

FloatFault FirstTrappedFault(void (*trace)(const void*), const void* context) {
    static std::once_flag installed;
    std::call_once(installed, InstallTrapHandler);
    uint16_t x87Control = 0;
    asm volatile("fnstcw %0" : "=m"(x87Control));
    const uint32_t mxcsr = SseControlStatus();
    Trap trap;
    ClearFloatFaults();
    ActiveTrap = &trap;
    const auto restore = [&] {
        ActiveTrap = nullptr;
        RestoreFloatState(x87Control, mxcsr);
    };
    if (sigsetjmp(trap.Return, 1) == 0) {
        feenableexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
        try {
            trace(context);
        } catch (...) {
            restore();  // nothing may run on with the traps on
            throw;
        }
        asm volatile("fwait" ::: "memory");  // an x87 fault still pending traps here
    }
    restore();
    return trap.Fired;
}

const char* FloatFaultMessage(FloatFault fault) {
    switch (fault) {
        case FloatFault::InvalidOperation:
            return "Invalid floating point operation";
        case FloatFault::DivisionByZero:
            return "Floating point division by zero";
        case FloatFault::Overflow:
            return "Floating point overflow";
        case FloatFault::None:
            break;
    }
    return "No floating point fault";
}
