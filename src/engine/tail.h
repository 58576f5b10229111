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
// Each copy lives in a namespace of its own, tarnwick::TARNWICK_ENGINE: the
// lower tail's is tarnwick::engine, the upper tail's
// tarnwick::upper_tail_engine, so that the two copies linked into one
// library never share a symbol.
#pragma once

#if defined(TARNWICK_UPPER_TAIL)
#define TARNWICK_ENGINE upper_tail_engine
#else
#define TARNWICK_ENGINE engine
#endif
