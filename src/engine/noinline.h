// Functions whose frame must stay their own: the entry, so that no
// arithmetic is scheduled across the floating-point environment switch
// around it, and each strategy with scratch on the stack, so that a
// strategy's scratch is released before the next one is tried, whatever the
// inliner (or link-time optimisation) would merge. The one nesting is by
// design: the walk above a step table runs in the table's frame, which it
// reads. Also a kernel's rare path, whose frame would otherwise be set up
// at every call of its common one (row_in_place_lanes.inc).
#pragma once

#if defined(_MSC_VER)
#define TARNWICK_NOINLINE __declspec(noinline)
#else
#define TARNWICK_NOINLINE __attribute__((noinline))
#endif

// And the parts of a kernel that its entry shares with the paths it calls
// out of line, which the entry must keep inline whatever the inliner
// counts.
#if defined(_MSC_VER)
#define TARNWICK_ALWAYS_INLINE __forceinline
#else
#define TARNWICK_ALWAYS_INLINE inline __attribute__((always_inline))
#endif
