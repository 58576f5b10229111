// The exact lattice programme.
//
// When x and every w[1..n-1] are integer multiples of one power of two g,
// with |x|/g + sum |w[j]|/g <= 2^53 (and small enough not to overflow),
// every threshold the recursion forms is x minus a subset sum of the weights
// above it, exactly: each partial result is a multiple of g of magnitude at
// most 2^53 g, hence representable, so no subtraction rounds. Thresholds
// then live on the lattice u*g, and the recursion's value V_k(u*g) can be
// computed once per (count, lattice point), level by level from the leaves
// up, with the recursion's own formula and operands: the same bits in
// O(n * live window) time.
#pragma once

#include "noinline.h"
#include "tail.h"

#include <cstdint>

namespace tarnwick::TARNWICK_ENGINE {

// The row a call with at most kLatticeGrowsAbove variables holds on its
// stack: 3072 lattice points, 24 KiB, with kLatticeFirstPieces pieces; a
// call that needs more is declined. A call with more variables starts in a
// row of kLatticeFirstPoints with kLatticeFirstPieces pieces (6 KiB) and,
// where its live window is wider, moves to a row of twice the width it was
// found to need, with all the pieces, and on as its window grows (at most
// 32 bytes a point of the widest window, and 32 KiB for the pieces), up to
// kLatticeMaxPoints (4 MiB) in all; a call that needs more is declined.
inline constexpr std::int64_t kLatticeFixedPoints = 3072;
inline constexpr std::int64_t kLatticeFirstPoints = 512;
inline constexpr std::int64_t kLatticeMaxPoints = std::int64_t{1} << 19;
inline constexpr int kLatticeGrowsAbove = 24;

// Constant pieces kept above a row's live segment (the band just below 1),
// with a step's scratch for them: 32 KiB; more are written out into the
// segment. A first row keeps kLatticeFirstPieces (2 KiB) until it grows,
// so that its frame stays small: every page of a frame is probed on entry,
// and pages 4 KiB apart share a set of the cache.
inline constexpr int kLatticeMaxPieces = 512;
inline constexpr int kLatticeFirstPieces = 32;

// Sets result and returns true when the inputs lie on a lattice whose live
// window fits; returns false, having set nothing, otherwise. Needs n >= 2
// and a finite threshold; a weight above w[0] may be +inf, -inf or NaN.
TARNWICK_NOINLINE bool evaluate_on_lattice(int n, double x, const double* p, const double* w,
                                         double& result) noexcept;

// What a call cost the programme: the segment points it computed, over
// every count of every sweep (one given up for a wider row included).
struct LatticeWork {
    std::int64_t points = 0;
};

// The same keeping at most `pieces` (1 to kLatticeMaxPieces) above a row's
// segment, and adding to `work` what it computed, for tests and the
// benchmark: how many pieces are kept changes no bit.
TARNWICK_NOINLINE bool evaluate_on_lattice_with_pieces(int pieces, int n, double x, const double* p,
                                                     const double* w, double& result, LatticeWork& work) noexcept;

}  // namespace tarnwick::TARNWICK_ENGINE
