/*
 * Picks the widest instruction set by asking the processor through CPUID and the operating system
 * through XCR0. The checks climb from SSE2 to AVX-512F, and the first one that fails settles the
 * answer at the set below it. Off x86 the answer is scalar without any query.
 */
#include "cpu_features.h"
#include "tail.h"

#if defined(TARNWICK_X86)
#if defined(_MSC_VER) && !defined(__clang__)
#include <immintrin.h>
#include <intrin.h>
#else
#include <cpuid.h>
#endif
#endif

namespace tarnwick::TARNWICK_ENGINE {

#if defined(TARNWICK_X86)

namespace {

struct CpuidRegisters {
    unsigned eax, ebx, ecx, edx;
};

CpuidRegisters cpuid(unsigned leaf, unsigned subleaf) noexcept {
#if defined(_MSC_VER) && !defined(__clang__)
    int r[4];
    __cpuidex(r, static_cast<int>(leaf), static_cast<int>(subleaf));
    return {static_cast<unsigned>(r[0]), static_cast<unsigned>(r[1]), static_cast<unsigned>(r[2]),
            static_cast<unsigned>(r[3])};
#else
    CpuidRegisters r{};
    __cpuid_count(leaf, subleaf, r.eax, r.ebx, r.ecx, r.edx);
    return r;
#endif
}

// XCR0: the register state the operating system saves. Only read once
// CPUID.1:ECX.OSXSAVE says the instruction may be executed.
unsigned long long enabled_register_state() noexcept {
#if defined(_MSC_VER) && !defined(__clang__)
    return _xgetbv(0);
#else
    unsigned low, high;
    __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    // xgetbv splits its 64-bit result, high half in edx and low half in eax.
    return (static_cast<unsigned long long>(high) << 32) | low;
#endif
}

bool bit(unsigned value, int position) noexcept { return (value >> position) & 1u; }

}  // namespace

InstructionSet widest_instruction_set() noexcept {
    // Leaf 7 is queried below, and its registers mean nothing on a CPU whose highest leaf is
    // lower.
    if (cpuid(0, 0).eax < 7) return InstructionSet::sse2;
    const CpuidRegisters basic = cpuid(1, 0);
    // Must come before XCR0 is read: without OSXSAVE, xgetbv is an illegal instruction.
    if (!bit(basic.ecx, 27) || !bit(basic.ecx, 28)) return InstructionSet::sse2;  // OSXSAVE, AVX
    const unsigned long long state = enabled_register_state();
    const bool saves_ymm = (state & 0x06u) == 0x06u;  // SSE and AVX state
    // For example, state 0x07 gives 0x06 under both masks: YMM is saved, ZMM is not, and the
    // answer is at most avx2.
    const bool saves_zmm = (state & 0xE6u) == 0xE6u;  // and opmask, ZMM0-15 upper halves, ZMM16-31
    const CpuidRegisters extended = cpuid(7, 0);
    if (!saves_ymm || !bit(extended.ebx, 5)) return InstructionSet::sse2;
    if (!saves_zmm || !bit(extended.ebx, 16)) return InstructionSet::avx2;
    return InstructionSet::avx512f;
}

#else

InstructionSet widest_instruction_set() noexcept { return InstructionSet::scalar; }

#endif

}  // namespace tarnwick::TARNWICK_ENGINE
