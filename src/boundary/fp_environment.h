// Puts the calling thread in the floating-point environment the engine's bits
// are defined in (binary64, round-to-nearest-even, subnormals honoured, every
// exception masked) for the lifetime of the object, and gives the caller its
// own mode back afterwards. The sticky exception flags the evaluation raised
// are kept, as they would be had the caller's mode already been the default,
// and are set without being raised: a caller with traps enabled gets no trap.
#pragma once

#include "../engine/cpu_features.h"

#if defined(TARNWICK_SSE2)
#include <xmmintrin.h>
#endif
#include <cfenv>
#include <cstdint>

namespace tarnwick::boundary {

// Where one register holds the thread's whole floating-point mode: kDefault is
// its value in the mode the engine's bits are defined in, kFlags the sticky
// exception flags it also holds, if any. Writing it never traps, whatever
// flags and trap enables the value has: only an arithmetic operation does.
#if defined(TARNWICK_SSE2)

// x86: all double arithmetic goes through SSE2, so MXCSR is the whole
// environment that can change a result (on 32-bit x86 the x87 unit only
// moves values: the result returned in st(0), integer loads of magnitude at
// most 2^53, selects; none of them rounds).
struct ModeRegister {
    using Bits = unsigned;
    static constexpr Bits kFlags = 0x003F;    // IE DE ZE OE UE PE
    static constexpr Bits kDefault = 0x1F80;  // all masked, nearest, no FTZ/DAZ
    static Bits read() noexcept { return _mm_getcsr(); }
    static void write(Bits value) noexcept { _mm_setcsr(value); }
};

#elif defined(__aarch64__)

// AArch64: FPCR holds the mode alone (RMode, FZ, FZ16, DN, AHP, the trap
// enables IOE to IDE, and FIZ, AH, NEP where FEAT_AFP has them); the flags
// are in FPSR, which is never written here, so those the evaluation raised
// simply stay. Every bit clear is the mode a Linux process starts in.
struct ModeRegister {
    using Bits = std::uint64_t;
    static constexpr Bits kFlags = 0;
    static constexpr Bits kDefault = 0;
    static Bits read() noexcept {
        Bits value;
        __asm__ volatile("mrs %0, fpcr" : "=r"(value));
        return value;
    }
    static void write(Bits value) noexcept { __asm__ volatile("msr fpcr, %0" : : "r"(value) : "memory"); }
};

#elif defined(__s390x__)

// s390x: the FPC holds the IEEE trap masks (a set bit enables the trap), the
// IEEE flags, the data-exception code of the last trap, and the binary and
// decimal rounding modes; there is no flush-to-zero. No trap is taken
// during the evaluation, so the data-exception code is the caller's
// throughout and is given back with the mode.
struct ModeRegister {
    using Bits = unsigned;
    static constexpr Bits kFlags = 0x00F8'0000;  // invalid, divide, overflow, underflow, inexact
    static constexpr Bits kDefault = 0;          // no trap, round to nearest
    static Bits read() noexcept { return __builtin_s390_efpc(); }
    static void write(Bits value) noexcept { __builtin_s390_sfpc(value); }
};

#else

// Elsewhere the standard environment: FE_DFL_ENV is round-to-nearest with
// traps off. Restoring the caller's environment puts back its flags too, so
// those the evaluation raised are set again afterwards with
// fesetexceptflag, which sets flags without raising them (feupdateenv would
// raise them, and trap).
class DefaultFpEnvironment {
public:
    DefaultFpEnvironment() noexcept {
        std::fegetenv(&saved_);
        std::fesetenv(FE_DFL_ENV);
    }
    ~DefaultFpEnvironment() {
        const int raised = std::fetestexcept(FE_ALL_EXCEPT);
        std::fexcept_t raised_flags;
        std::fegetexceptflag(&raised_flags, raised);
        std::fesetenv(&saved_);
        std::fesetexceptflag(&raised_flags, raised);
    }
    DefaultFpEnvironment(const DefaultFpEnvironment&) = delete;
    DefaultFpEnvironment& operator=(const DefaultFpEnvironment&) = delete;

private:
    std::fenv_t saved_;
};

#define TARNWICK_FP_ENVIRONMENT_STANDARD 1

#endif

#if !defined(TARNWICK_FP_ENVIRONMENT_STANDARD)

// A host in the default mode pays one read of the register and one compare.
class DefaultFpEnvironment {
public:
    DefaultFpEnvironment() noexcept : saved_(ModeRegister::read()) {
        if (differs_from_default()) ModeRegister::write(ModeRegister::kDefault);
    }
    ~DefaultFpEnvironment() {
        if (differs_from_default()) ModeRegister::write(saved_ | (ModeRegister::read() & ModeRegister::kFlags));
    }
    DefaultFpEnvironment(const DefaultFpEnvironment&) = delete;
    DefaultFpEnvironment& operator=(const DefaultFpEnvironment&) = delete;

private:
    bool differs_from_default() const noexcept {
        return (saved_ & ~ModeRegister::kFlags) != ModeRegister::kDefault;
    }
    ModeRegister::Bits saved_;
};

#endif

}  // namespace tarnwick::boundary
