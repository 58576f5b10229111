// Tests that run once per kernel table (engine/kernels.h): every
// instruction set, each skipped with its reason where this CPU lacks it.
#pragma once

#include "engine/kernels.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace tarnwick::engine {

// How GoogleTest shows the parameter in test names and messages.
inline void PrintTo(InstructionSet set, std::ostream* out) {
    switch (set) {
        case InstructionSet::scalar: *out << "scalar"; return;
        case InstructionSet::sse2: *out << "sse2"; return;
        case InstructionSet::avx2: *out << "avx2"; return;
        case InstructionSet::avx512f: *out << "avx512f"; return;
    }
}

}  // namespace tarnwick::engine

namespace tarnwick::test {

class EveryKernelTable : public ::testing::TestWithParam<engine::InstructionSet> {
protected:
    void SetUp() override {
        if (engine::cpu_runs(GetParam())) return;
#if defined(TARNWICK_X86)
        GTEST_SKIP() << "this CPU, or its operating system, does not run " << ::testing::PrintToString(GetParam());
#else
        GTEST_SKIP() << ::testing::PrintToString(GetParam())
                     << " is an x86 instruction set, not built for this processor";
#endif
    }
    const engine::KernelTable& kernels() const { return engine::kernels_for(GetParam()); }
};

inline std::string instruction_set_name(const ::testing::TestParamInfo<engine::InstructionSet>& info) {
    return ::testing::PrintToString(info.param);
}

}  // namespace tarnwick::test

// In each test file that derives Fixture from EveryKernelTable.
#define TARNWICK_FOR_EVERY_KERNEL_TABLE(Fixture)                                                                 \
    INSTANTIATE_TEST_SUITE_P(Kernels, Fixture,                                                                   \
                             ::testing::Values(::tarnwick::engine::InstructionSet::scalar,                       \
                                               ::tarnwick::engine::InstructionSet::sse2,                         \
                                               ::tarnwick::engine::InstructionSet::avx2,                         \
                                               ::tarnwick::engine::InstructionSet::avx512f),                     \
                             ::tarnwick::test::instruction_set_name)
