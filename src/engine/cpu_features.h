// Which instruction sets the engine's kernels may use on this CPU: the one
// feature test. Only the kernels that need an extension are compiled for it
// (TARNWICK_TARGET); everything else, this test included, is baseline.
#pragma once

#include "tail.h"

#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64) || defined(_M_IX86)
#define TARNWICK_X86 1
#endif

// Double arithmetic in SSE2 (x86-64, and 32-bit x86 built with it, as this
// build always is): MXCSR is the floating-point mode, and SSE2 the baseline
// vectors.
#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#define TARNWICK_SSE2 1
#endif

#if defined(TARNWICK_X86) && !defined(TARNWICK_SSE2)
#error "x86 is built with SSE2 (strict_arithmetic.h): its kernels assume it"
#endif

// MSVC compiles any intrinsic anywhere; GCC and clang want the extension
// named on the function that uses it.
#if defined(_MSC_VER) && !defined(__clang__)
#define TARNWICK_TARGET(extension)
#else
#define TARNWICK_TARGET(extension) __attribute__((target(extension)))
#endif

namespace tarnwick::TARNWICK_ENGINE {

// The instruction sets the kernels are written for, each one's kernels
// running only where every earlier one runs too: scalar is portable C++,
// sse2 the x86 baseline, avx2 (without FMA) and avx512f as the CPU has them.
// A CPU counts as avx512f only if it runs AVX2 as well, since that table
// shares the AVX2 kernels.
enum class InstructionSet { scalar, sse2, avx2, avx512f };

// The widest set both the CPU has and the operating system saves the
// registers of across context switches; scalar off x86. It reads CPUID each
// time: the kernel table (kernels.h) keeps the answer.
InstructionSet widest_instruction_set() noexcept;

}  // namespace tarnwick::TARNWICK_ENGINE
