// Puts the calling thread in the floating-point environment the engine's bits
// are defined in (binary64, round-to-nearest-even, subnormals honoured, every
// exception masked) for the lifetime of the object, and gives the caller its
// own mode back afterwards. The sticky exception flags the evaluation raised
// are kept, as they would be had the caller's mode already been the default.
#pragma once

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <xmmintrin.h>
#define TARNWICK_FP_ENVIRONMENT_MXCSR 1
#else
#include <cfenv>
#endif

namespace tarnwick::boundary {

#if defined(TARNWICK_FP_ENVIRONMENT_MXCSR)

// x86: all double arithmetic goes through SSE2, so MXCSR is the whole
// environment that can change a result (on 32-bit x86 the x87 unit only
// moves values: the result returned in st(0), integer loads of magnitude at
// most 2^53, selects; none of them rounds). A host in the default mode pays
// one read and one compare.
class DefaultFpEnvironment {
public:
    DefaultFpEnvironment() noexcept : saved_(_mm_getcsr()) {
        if (differs_from_default()) _mm_setcsr(kDefault);
    }
    ~DefaultFpEnvironment() {
        if (differs_from_default()) _mm_setcsr(saved_ | (_mm_getcsr() & kFlags));
    }
    DefaultFpEnvironment(const DefaultFpEnvironment&) = delete;
    DefaultFpEnvironment& operator=(const DefaultFpEnvironment&) = delete;

private:
    static constexpr unsigned kFlags = 0x003F;    // IE DE ZE OE UE PE, sticky
    static constexpr unsigned kDefault = 0x1F80;  // all masked, nearest, no FTZ/DAZ
    bool differs_from_default() const noexcept { return (saved_ & ~kFlags) != kDefault; }
    unsigned saved_;
};

#else

// Elsewhere the standard environment: FE_DFL_ENV is round-to-nearest with
// traps off, and on AArch64 glibc it also clears flush-to-zero (FPCR.FZ).
class DefaultFpEnvironment {
public:
    DefaultFpEnvironment() noexcept {
        std::fegetenv(&saved_);
        std::fesetenv(FE_DFL_ENV);
    }
    ~DefaultFpEnvironment() { std::feupdateenv(&saved_); }
    DefaultFpEnvironment(const DefaultFpEnvironment&) = delete;
    DefaultFpEnvironment& operator=(const DefaultFpEnvironment&) = delete;

private:
    std::fenv_t saved_;
};

#endif

}  // namespace tarnwick::boundary
