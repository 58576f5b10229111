// Which tail this copy of the engine evaluates.
//
// The lower tail, P(S <= x), and the upper tail, P(S > x), are one tree of
// nodes over different leaves: the lower tail's leaf is 0 below 0, 1 - p0
// in the middle and 1 at the top, the upper tail's 1, p0 and 0. Every
// strategy is exact for any leaf values it is given (each computes the
// recursion's own operations on the recursion's own operands), so the
// engine's sources are compiled once per tail, with TARNWICK_UPPER_TAIL
// defined for the upper, and the leaf values (arithmetic.h) are the one
// thing that differs.
//
// Each copy lives in its own inline namespace: every later
// `namespace tarnwick::engine` extends tarnwick::<tail>::engine, so code
// names tarnwick::engine whichever copy it was compiled with, and the two
// copies linked into one library never share a symbol. A file that opened
// tarnwick::engine before including this header would declare a namespace
// of its own, and every lookup of tarnwick::engine would then fail as
// ambiguous rather than mix the copies.
#pragma once

#if defined(TARNWICK_UPPER_TAIL)
namespace tarnwick {
inline namespace upper_tail {
namespace engine {}
}  // namespace upper_tail
}  // namespace tarnwick
#else
namespace tarnwick {
inline namespace lower_tail {
namespace engine {}
}  // namespace lower_tail
}  // namespace tarnwick
#endif
