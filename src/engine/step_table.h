// The value of a count-k subtree as a step function of its threshold.
//
// Every count-k subtree of one call shares p[0..k-1] and w[0..k-1], so its
// value V_k(t) depends on t alone, and it is piecewise constant: each leaf
// changes value only where its chain of rounded subtractions crosses 0 or
// max(0, w[0]). The table holds V_k exactly as sorted breakpoints with the
// value from each breakpoint up to the next, built from count 1 upward:
//
//   V_k(t) = (1 - q)*V_{k-1}(t) + q*V_{k-1}(fl(t - v)),   q = p[k-1], v = w[k-1].
//
// t -> V_{k-1}(fl(t - v)) is V_{k-1}'s table with every breakpoint b pulled
// back to least_minuend(b, v) (exact, since fl(t - v) >= b iff t >= that
// point), still sorted because the pull-back is monotone. Merging it with
// V_{k-1}'s own breakpoints gives V_k's, and on each merged piece both
// operands are constant, so the piece's value is the recursion's own
// combination of the recursion's own operands: the same bits. Adjacent
// pieces with identical bits are merged, which changes no lookup.
//
// Needs finite weights w[0..k-1]; lookups need a threshold that is not NaN.
#pragma once

namespace tarnwick::engine {

class StepTable {
public:
    // Breakpoints held at most: 2048 keys and values, 32 KiB.
    static constexpr int kCapacity = 2048;

    // The table of the largest count K <= max_count whose table fits; K >= 1.
    void build(int max_count, const double* p, const double* w) noexcept;

    int count() const noexcept { return count_; }
    int pieces() const noexcept { return size_; }

    // V_K(t) for a threshold that is not NaN.
    double value_at(double t) const noexcept {
        int at = 0;  // keys_[0..at) <= t, found by a branch-free bisection
        for (int step = top_step_; step > 0; step >>= 1) {
            if (at + step <= size_ && keys_[at + step - 1] <= t) at += step;
        }
        return at == 0 ? below_ : values_[at - 1];
    }

private:
    void start(double p0, double w0) noexcept;
    bool extend(double q, double v) noexcept;
    void append_piece(double key, double value) noexcept;

    double keys_[kCapacity];
    double values_[kCapacity];
    double below_ = 0;  // the value below the first breakpoint
    int size_ = 0;
    int count_ = 0;
    int top_step_ = 0;  // the largest power of two <= size_
};

}  // namespace tarnwick::engine
