// Functions whose frame must stay their own: the entry, so that no
// arithmetic is scheduled across the floating-point environment switch
// around it, and each strategy with scratch on the stack, so that two
// strategies' scratch is never on the stack at once, whatever the inliner
// (or link-time optimisation) would merge.
#pragma once

#if defined(_MSC_VER)
#define TARNWICK_NOINLINE __declspec(noinline)
#else
#define TARNWICK_NOINLINE __attribute__((noinline))
#endif
