#include "exact_tree.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

namespace tarnwick::accuracy {

namespace {

struct Node {
    double rounded;     // the threshold as the recursion computes it
    mpq_class exact;    // x minus the exact sum of the weights present above
    mpz_class paths;    // root-to-node paths that arrive here
    std::size_t absent = 0, present = 0;  // children, indices into the level below
};

using Level = std::vector<Node>;

std::uint64_t bits_of(double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// The children of every node of one level: the level of one count less, each
// distinct pair of thresholds once, with the paths into it added up.
Level expand(Level& parents, double weight) {
    const mpq_class exact_weight(weight);
    Level children;
    std::map<std::pair<std::uint64_t, mpq_class>, std::size_t> index;
    auto child = [&](double rounded, mpq_class exact, const mpz_class& paths) {
        const auto [at, inserted] = index.try_emplace({bits_of(rounded), exact}, children.size());
        if (inserted) children.push_back({rounded, std::move(exact), 0});
        children[at->second].paths += paths;
        return at->second;
    };
    for (Node& node : parents) {
        node.absent = child(node.rounded, node.exact, node.paths);
        node.present = child(node.rounded - weight, node.exact - exact_weight, node.paths);
    }
    return children;
}

enum class LeafClass { below, middle, above };

// The leaf's two comparisons, the same for a double and a rational threshold.
template <class Threshold>
LeafClass classify(const Threshold& t, const Threshold& w0) {
    if (t < 0) return LeafClass::below;
    if (t >= w0) return LeafClass::above;
    return LeafClass::middle;
}

mpq_class leaf_value(LeafClass c, const mpq_class& complement_of_p0) {
    switch (c) {
        case LeafClass::below: return 0;
        case LeafClass::above: return 1;
        case LeafClass::middle: break;
    }
    return complement_of_p0;
}

struct LevelValues {
    std::vector<mpq_class> tree, truth;
};

LevelValues leaf_values(const Level& leaves, double p0, double w0, mpz_class& reclassified) {
    const mpq_class complement = 1 - mpq_class(p0);
    const mpq_class exact_w0(w0);
    LevelValues values;
    for (const Node& leaf : leaves) {
        const LeafClass by_rounded = classify(leaf.rounded, w0);
        const LeafClass by_exact = classify(leaf.exact, exact_w0);
        if (by_rounded != by_exact) reclassified += leaf.paths;
        values.tree.push_back(leaf_value(by_rounded, complement));
        values.truth.push_back(leaf_value(by_exact, complement));
    }
    return values;
}

mpq_class combine(const mpq_class& q, const mpq_class& complement, const mpq_class& a, const mpq_class& b) {
    return complement * a + q * b;
}

LevelValues combine_level(const Level& nodes, double q_double, const LevelValues& below) {
    const mpq_class q(q_double);
    const mpq_class complement = 1 - q;
    LevelValues values;
    for (const Node& node : nodes) {
        values.tree.push_back(combine(q, complement, below.tree[node.absent], below.tree[node.present]));
        values.truth.push_back(combine(q, complement, below.truth[node.absent], below.truth[node.present]));
    }
    return values;
}

}  // namespace

ExactValues exact_values(int n, double x, const double* p, const double* w) {
    // levels[i] holds the nodes of count n - i: the root first, the leaves last.
    std::vector<Level> levels(static_cast<std::size_t>(n));
    levels[0].push_back({x, mpq_class(x), 1});
    for (int count = n; count > 1; --count) {
        const auto at = static_cast<std::size_t>(n - count);
        levels[at + 1] = expand(levels[at], w[count - 1]);
    }
    ExactValues result;
    LevelValues values = leaf_values(levels.back(), p[0], w[0], result.reclassified_leaves);
    for (int count = 2; count <= n; ++count) {
        values = combine_level(levels[static_cast<std::size_t>(n - count)], p[count - 1], values);
    }
    result.tree = values.tree.front();
    result.truth = values.truth.front();
    result.upper_tree = 1 - result.tree;
    result.upper_truth = 1 - result.truth;
    mpz_ui_pow_ui(result.leaves.get_mpz_t(), 2, static_cast<unsigned long>(n - 1));
    return result;
}

}  // namespace tarnwick::accuracy
