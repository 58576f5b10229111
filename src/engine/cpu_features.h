// Which instruction-set extensions the engine's wide kernels may use on this
// CPU. Only the functions that need an extension are compiled for it
// (TARNWICK_TARGET); everything else, this detection included, is baseline.
#pragma once

#include <atomic>

#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64) || defined(_M_IX86)
#define TARNWICK_X86 1
#endif

// Double arithmetic in SSE2 (x86-64, and 32-bit x86 built with it, as this
// build always is): MXCSR is the floating-point mode, and SSE2 the baseline
// vectors.
#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#define TARNWICK_SSE2 1
#endif

// MSVC compiles any intrinsic anywhere; GCC and clang want the extension
// named on the function that uses it.
#if defined(_MSC_VER) && !defined(__clang__)
#define TARNWICK_TARGET(extension)
#else
#define TARNWICK_TARGET(extension) __attribute__((target(extension)))
#endif

namespace tarnwick::engine {

namespace cpu {

enum Feature : unsigned {
    kDetected = 1u << 0,  // so that a CPU with none of the extensions is not 0, "not yet known"
    kAvx2 = 1u << 1,
    kAvx512f = 1u << 2,
};

// The one reading of the CPU, cached: constant-initialised to 0 ("not yet
// known"), so no constructor runs at load time. Relaxed is enough: every
// thread that detects finds the same value, so a race only repeats the
// detection. The hot paths read it inline, without a call.
extern std::atomic<unsigned> detected_features;
unsigned detect_and_remember() noexcept;

inline unsigned features() noexcept {
    const unsigned found = detected_features.load(std::memory_order_relaxed);
    return found != 0 ? found : detect_and_remember();
}

}  // namespace cpu

// True when both the CPU has the extension and the operating system saves the
// registers it uses across context switches. Always false off x86.
inline bool cpu_runs_avx2() noexcept { return (cpu::features() & cpu::kAvx2) != 0; }
inline bool cpu_runs_avx512f() noexcept { return (cpu::features() & cpu::kAvx512f) != 0; }

}  // namespace tarnwick::engine
