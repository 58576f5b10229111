// libFuzzer target: any byte string is decoded into a case of the recursion,
// and the bits both exports give for it are held to the literal recursion,
// as are those of every engine strategy that accepts the case (at these
// counts the dispatcher itself enumerates, so each is called directly).
// A mismatch prints the case in %a with the raw patterns and aborts, which
// libFuzzer records as a crash with the input that caused it.
//
// Layout of an input:
//   byte 0             the count, n = 1 + byte % 14
//   8 bytes each       x, p[0], w[0], p[1], w[1], ..., p[n-1], w[n-1],
//                      little-endian binary64 patterns
// Bytes past the end read as kMissingPattern (a missing count byte as 0, so
// n = 1): every string, the empty one included, is a whole case. Eight bytes
// give any pattern, so every NaN payload, infinity, subnormal and signed zero
// is reachable. p[i] sits next to w[i] so that a mutation of the count keeps
// what the bytes of the variables below the new count mean.
#include "engine/lattice.h"
#include "engine/special_thresholds.h"
#include "engine/step_rows.h"
#include "engine/step_table.h"
#include "engine/tree_walk.h"
#include "engine/uniform_subtrees.h"
#include "oracle/literal_recursion.h"
#include "oracle/random_cases.h"
#include "support/bits.h"

#include <tarnwick.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace tarnwick::test {
namespace {

constexpr int kMaxCount = 14;

// 0.5 where the input has run out: a probability inside (0, 1), and a weight
// that a threshold of 0.5 meets exactly, so short inputs still reach leaves
// of every kind.
constexpr std::uint64_t kMissingPattern = 0x3fe0000000000000;

class InputReader {
public:
    InputReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    std::uint8_t byte() { return offset_ < size_ ? data_[offset_++] : 0; }

    // The input's bytes from the lowest up; those past its end keep the bytes
    // of kMissingPattern, so a truncated last pattern still uses what it has.
    double pattern() {
        std::uint64_t bits = kMissingPattern;
        for (unsigned shift = 0; shift < 64 && offset_ < size_; shift += 8) {
            const std::uint64_t byte = data_[offset_++];
            bits = (bits & ~(std::uint64_t{0xff} << shift)) | byte << shift;
        }
        return from_bits(bits);
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t offset_ = 0;
};

// p and w are sized exactly n, so that AddressSanitizer stops a strategy that
// reads past p[n-1] or w[n-1].
Case decode(const std::uint8_t* data, std::size_t size) {
    InputReader input(data, size);
    Case c;
    c.n = 1 + input.byte() % kMaxCount;
    c.x = input.pattern();
    c.p.resize(static_cast<std::size_t>(c.n));
    c.w.resize(static_cast<std::size_t>(c.n));
    for (std::size_t i = 0; i < c.p.size(); ++i) {
        c.p[i] = input.pattern();
        c.w[i] = input.pattern();
    }
    return c;
}

void require_same_bits(const char* entry, double actual, double expected, const Case& c) {
    if (bits_of(actual) == bits_of(expected)) return;
    std::fprintf(stderr, "\n%s gave %s, the literal recursion %s\n%s\n", entry, hex(actual).c_str(),
                 hex(expected).c_str(), describe(c).c_str());
    std::abort();
}

bool finite_weights(const Case& c) {
    for (double v : c.w) {
        if (!std::isfinite(v)) return false;
    }
    return true;
}

// Those that take any weights: the rows and the lattice at a finite
// threshold, the three classes of threshold at one that is not.
void check_strategies_for_any_weights(const Case& c, double expected) {
    const double* p = c.p.data();
    const double* w = c.w.data();
    if (!std::isfinite(c.x)) {
        require_same_bits("a threshold that is not finite", engine::value_at_threshold_not_finite(c.n, c.x, p, w),
                          expected, c);
        return;
    }
    double value;
    if (c.n >= 2 && engine::evaluate_in_step_rows(c.n, c.x, p, w, engine::WhenDoubling::go_on,
                                                  engine::kStepRowsMaxSlots, value)) {
        require_same_bits("the step rows", value, expected, c);
    }
    if (c.n >= 2 && engine::evaluate_on_lattice(c.n, c.x, p, w, value)) {
        require_same_bits("the lattice programme", value, expected, c);
    }
}

// The shortcuts that need finite weights and a threshold that is not NaN;
// `split` picks the count of the table the walk and the rows start from.
void check_each_strategy(const Case& c, double expected, unsigned split) {
    check_strategies_for_any_weights(c, expected);
    if (!finite_weights(c) || std::isnan(c.x)) return;
    const double* p = c.p.data();
    const double* w = c.w.data();
    engine::UniformLevel level = engine::leaf_level(p[0], w[0]);
    for (int k = 2; k <= c.n; ++k) level = engine::next_level(level, p[k - 1], w[k - 1]);
    double value;
    if (engine::uniform_value(level, c.x, value)) require_same_bits("a uniform subtree", value, expected, c);
    engine::StoredStepTable<engine::kStepTableCapacity> stored;
    engine::StepTable& table = stored.table;
    table.build(c.n, p, w, engine::ReachableThresholds(c.n, c.x, w));
    if (table.count() == c.n) require_same_bits("the step table", table.value_at(c.x), expected, c);
    if (c.n >= 2) {
        table.build(1 + static_cast<int>(split % static_cast<unsigned>(c.n - 1)), p, w,
                    engine::ReachableThresholds(c.n, c.x, w));
        require_same_bits("the walk above a table", engine::walk_above_table(c.n, c.x, p, w, table), expected, c);
        require_same_bits("the walk with scalar blocks",
                          engine::walk_above_table_with(engine::InstructionSet::scalar, c.n, c.x, p, w, table), expected, c);
        if (std::isfinite(c.x) && engine::continue_in_step_rows(c.n, c.x, p, w, table.steps(),
                                                                engine::WhenDoubling::go_on,
                                                                engine::kStepRowsMaxSlots, value)) {
            require_same_bits("the step rows on from a table", value, expected, c);
        }
    }
}

void check_against_the_reference(const Case& c, unsigned split) {
    const double expected = literal_recursion(c.n, c.x, c.p.data(), c.w.data());
    check_each_strategy(c, expected, split);
    require_same_bits("subr", subr(c.n, c.x, c.p.data(), c.w.data()), expected, c);
    // Starts as the complement of the expected bits: a cdf that never stores
    // cannot pass.
    double stored = from_bits(~bits_of(expected));
    cdf(&c.n, &c.x, c.p.data(), c.w.data(), &stored);
    require_same_bits("cdf", stored, expected, c);
}

}  // namespace
}  // namespace tarnwick::test

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tarnwick::test::check_against_the_reference(tarnwick::test::decode(data, size), static_cast<unsigned>(size));
    return 0;
}
