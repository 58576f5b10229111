// The reference recursion with every subtree evaluated once. Two subtrees of
// one call with the same count and the same threshold bits read the same
// p[0..k-1] and w[0..k-1], so they have the same value: keyed by (count,
// threshold bits), the literal recursion gives its own bits in time
// proportional to the number of distinct subtrees. Exact, and fast where
// thresholds repeat (weights on a coarse grid), at counts the plain
// reference could never reach. Either tail (literal_recursion.h).
#pragma once

#include "oracle/literal_recursion.h"
#include "support/bits.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace tarnwick::test {

template <Tail tail = Tail::lower>
class MemoisedRecursion {
public:
    MemoisedRecursion(const std::vector<double>& p, const std::vector<double>& w) : p_(p), w_(w) {
        // A subtree whose threshold is below 0 with no negative (or NaN)
        // weight under it has every leaf threshold below 0 (subtracting a
        // weight >= 0 never raises a threshold), so every leaf is the leaf
        // below and its value is the chain of that leaf, c, (1 - q)*c + q*c,
        // ... evaluated literally.
        double chain = kLeafBelow<tail>;
        bool nonnegative = true;
        for (std::size_t k = 1; k <= p.size(); ++k) {
            if (k >= 2) {
                const double q = p[k - 1];
                chain = written_order::add(written_order::multiply(written_order::subtract(1, q), chain),
                                           written_order::multiply(q, chain));
                nonnegative = nonnegative && w[k - 1] >= 0;
            }
            below_chain_.push_back(chain);
            nonnegative_below_.push_back(nonnegative);
        }
    }

    double operator()(double x) { return value(static_cast<int>(p_.size()), x); }

    std::size_t subtrees_evaluated() const { return memo_.size(); }

private:
    double value(int k, double t) {
        if (t < 0 && nonnegative_below_[static_cast<std::size_t>(k - 1)]) {
            return below_chain_[static_cast<std::size_t>(k - 1)];
        }
        if (k == 1) return literal_recursion<tail>(1, t, p_.data(), w_.data());
        const auto found = memo_.find(Key{k, bits_of(t)});
        if (found != memo_.end()) return found->second;
        const double q = p_[static_cast<std::size_t>(k - 1)];
        const double a = value(k - 1, t);
        const double b = value(k - 1, written_order::subtract(t, w_[static_cast<std::size_t>(k - 1)]));
        const double result = written_order::add(written_order::multiply(written_order::subtract(1, q), a),
                                                 written_order::multiply(q, b));
        memo_.emplace(Key{k, bits_of(t)}, result);
        return result;
    }

    struct Key {
        int count;
        std::uint64_t threshold;
        bool operator==(const Key& other) const { return count == other.count && threshold == other.threshold; }
    };
    // A multiplicative hash mixes into its high bits: they are moved to the
    // low ones, which a 32-bit size_t keeps and the bucket modulo reads.
    struct KeyHash {
        std::size_t operator()(const Key& key) const {
            const std::uint64_t mixed =
                (key.threshold ^ (static_cast<std::uint64_t>(key.count) << 52)) * 0x9e3779b97f4a7c15u;
            return static_cast<std::size_t>(mixed >> 32 | mixed << 32);
        }
    };

    std::vector<double> p_, w_;
    std::vector<double> below_chain_;
    std::vector<bool> nonnegative_below_;
    std::unordered_map<Key, double, KeyHash> memo_;
};

}  // namespace tarnwick::test
