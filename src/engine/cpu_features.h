// Which instruction-set extensions the engine's wide kernels may use on this
// CPU. Only the functions that need an extension are compiled for it
// (TARNWICK_TARGET); everything else, this detection included, is baseline.
#pragma once

#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64) || defined(_M_IX86)
#define TARNWICK_X86 1
#endif

// MSVC compiles any intrinsic anywhere; GCC and clang want the extension
// named on the function that uses it.
#if defined(_MSC_VER) && !defined(__clang__)
#define TARNWICK_TARGET(extension)
#else
#define TARNWICK_TARGET(extension) __attribute__((target(extension)))
#endif

namespace tarnwick::engine {

// True when both the CPU has the extension and the operating system saves the
// registers it uses across context switches. Always false off x86.
bool cpu_runs_avx2() noexcept;
bool cpu_runs_avx512f() noexcept;

}  // namespace tarnwick::engine
