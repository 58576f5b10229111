// The value of a count-k subtree as a step function of its threshold.
//
// Every count-k subtree of one call shares p[0..k-1] and w[0..k-1], so its
// value V_k(t) depends on t alone, and it is piecewise constant: each leaf
// changes value only where its chain of rounded subtractions crosses 0 or
// max(0, w[0]). A StepFunction holds V_k exactly as sorted breakpoints with
// the value from each breakpoint up to the next, built from count 1 upward:
//
//   V_k(t) = (1 - q)*V_{k-1}(t) + q*V_{k-1}(fl(t - v)),   q = p[k-1], v = w[k-1].
//
// For finite v, t -> V_{k-1}(fl(t - v)) is V_{k-1} with every breakpoint b
// pulled back to least_minuend(b, v) (exact, since fl(t - v) >= b iff t >=
// that point), still sorted because the pull-back is monotone. Merging it
// with V_{k-1}'s own breakpoints gives V_k's, and on each merged piece both
// operands are constant, so the piece's value is the recursion's own
// combination of the recursion's own operands: the same bits. Adjacent
// pieces with identical bits are merged, which changes no value.
//
// For v = +inf, -inf or NaN, fl(t - v) at a finite t is -inf, +inf or NaN
// whatever t, so the present operand is one constant, the value of a
// count-(k-1) subtree at that non-finite threshold (special_thresholds.h):
// every piece keeps its breakpoints and combines its value with it. This
// holds for finite thresholds only; a function built through such a weight
// is exact on finite thresholds, which is where the caller keeps it.
//
// A function built for one root need only hold V_k where the root can send
// a count-k subtree (reachable_thresholds.h): V_k there needs V_{k-1} only
// at thresholds the root can send a count-(k-1) subtree to, and everything
// outside is never looked up. Breakpoints outside fold away, so the function
// of a root below which only a few variables fit stays small at any count.
#pragma once

#include "tail.h"

#include <cassert>

namespace tarnwick::TARNWICK_ENGINE {

class StepFunction {
public:
    // Storage for `capacity` breakpoints: keys (capacity) and values
    // (capacity + 1, the first the value below the first key), kept by the
    // caller; a merge needs twice the breakpoints it starts from.
    StepFunction(double* keys, double* values, int capacity) noexcept
        : keys_(keys), values_(values + 1), capacity_(capacity) {
        assert(capacity >= 2);
    }

    // Count 1, the leaf (arithmetic.h): its middle on [0, w0), its top from
    // max(0, w0) up; a top at a NaN w0 is never reached, so the middle from
    // 0 up.
    void start(double p0, double w0) noexcept;

    // The function `other`, which must fit this one's capacity.
    void copy(const StepFunction& other) noexcept;

    // One count up through q and a finite v; false, changing nothing, when
    // the merge could need more than the capacity (2 * pieces() > capacity).
    bool extend(double q, double v) noexcept;

    // One count up through q and a weight v that is +inf, -inf or NaN, whose
    // present child has the value `present` at every finite threshold.
    void extend_past_infinity(double q, double present) noexcept;

    // One count up through a variable that is certainly absent (q = 0) or
    // certainly present (q = 1, finite v), where every value is finite and
    // never -0: the function itself, or its breakpoints pulled back through v
    // (certain_variables.h has the proof that the values are unchanged).
    void skip_absent() noexcept { ++count_; }
    void shift_present(double v) noexcept;

    // Keeps the function exact on [lowest, highest] and nothing more.
    void keep_within(double lowest, double highest) noexcept;

    // V_k(t) for a threshold that is not NaN, by bisection.
    double value_at(double t) const noexcept;

    int count() const noexcept { return count_; }
    int pieces() const noexcept { return size_; }
    int capacity() const noexcept { return capacity_; }

    const double* keys() const noexcept { return keys_; }
    double* keys() noexcept { return keys_; }
    const double* values() const noexcept { return values_; }  // values()[-1] is the value below the first key
    double* values() noexcept { return values_; }

private:
    void append_piece(double key, double value) noexcept;
    void drop_repeated_values() noexcept;

    double& below() noexcept { return values_[-1]; }

    double* keys_;
    double* values_;  // values_[-1] is below()
    int capacity_;
    int size_ = 0;
    int count_ = 0;
};

// Whether a function grew from `before` to `after` pieces in one count as
// the subset sums of distinct real weights do: past a few hundred pieces,
// at least 7/4 as many (trimming to the reachable interval and equal
// neighbours take a few from a true doubling). Twice running, it tells rows
// that will keep doubling, for which the walk above a table is cheaper.
inline constexpr int kDoublingFromPieces = 256;

inline bool nearly_doubled(int before, int after) noexcept {
    return after > kDoublingFromPieces && 4 * static_cast<long long>(after) >= 7 * static_cast<long long>(before);
}

}  // namespace tarnwick::TARNWICK_ENGINE
