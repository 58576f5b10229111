// The companion module's whole dynamic interface: four C entries, nothing
// else. Each runs one engine call of its tail in the default floating-point
// environment, with the C heap as working memory.
#include "tarnwick_many.h"

#include "../engine/many_thresholds.h"
#include "../engine/upper_tail.h"
#include "fp_environment.h"

#include <cstdint>
#include <cstdlib>

#if defined(_WIN32)
#define TARNWICK_EXPORT  // exported by name through tarnwick_many.def
#else
#define TARNWICK_EXPORT __attribute__((visibility("default")))
#endif

namespace {

using tarnwick::Heap;
using tarnwick::ManyOutcome;

using ManyEntry = ManyOutcome (*)(int, const double*, const double*, std::ptrdiff_t, const double*, double*,
                                  const Heap&) noexcept;

void* allocate(std::size_t bytes) noexcept { return std::malloc(bytes); }
void release(void* memory) noexcept { std::free(memory); }

// A null from malloc passes through allocate unchanged. run learns of it only through the outcome
// the engine returns.
constexpr Heap kCHeap{allocate, release};

// m doubles must be able to exist at all: more than PTRDIFF_MAX bytes is
// no array.
bool serves(std::ptrdiff_t m) noexcept {
    // Dividing the limit keeps the test itself from overflowing, as m * 8 could. With a 64-bit
    // ptrdiff_t the largest m accepted is 9223372036854775807 / 8 = 1152921504606846975. The cast
    // keeps the comparison signed: against an unsigned size a negative m would become a huge
    // count.
    return m <= PTRDIFF_MAX / static_cast<std::ptrdiff_t>(sizeof(double));
}

int run(ManyEntry entry, int n, const double* p, const double* w, std::ptrdiff_t m, const double* in,
        double* out) noexcept {
    // A zero or negative count succeeds before the mode is changed or a pointer is read.
    if (m <= 0) return TARNWICK_OK;
    if (!serves(m)) return TARNWICK_TOO_MANY;
    // Named so that it lives until the engine call in the return statement is done; an unnamed
    // temporary would give the caller's mode back before the engine ran.
    const tarnwick::boundary::DefaultFpEnvironment environment;
    // Each outcome other than done becomes TARNWICK_NO_MEMORY, so a further ManyOutcome value
    // would need its own case here.
    return entry(n, p, w, m, in, out, kCHeap) == ManyOutcome::done ? TARNWICK_OK : TARNWICK_NO_MEMORY;
}

}  // namespace

extern "C" TARNWICK_EXPORT int TARNWICK_CALL tarnwick_cdf_many(int n, const double* p, const double* w,
                                                             ptrdiff_t m, const double* x,
                                                             double* out) noexcept {
    return run(tarnwick::engine::evaluate_many, n, p, w, m, x, out);
}

// Runs the engine whose leaves are 1, 0 and p0 instead of subtracting the lower tail from 1, which
// would lose the digits of a small probability.
extern "C" TARNWICK_EXPORT int TARNWICK_CALL tarnwick_sf_many(int n, const double* p, const double* w,
                                                            ptrdiff_t m, const double* x,
                                                            double* out) noexcept {
    return run(tarnwick::upper_tail_engine::evaluate_many, n, p, w, m, x, out);
}

// The inputs are levels here, and run hands them on unchecked: a NaN or a level outside [0, 1] is
// for the engine to answer.
extern "C" TARNWICK_EXPORT int TARNWICK_CALL tarnwick_quantile_many(int n, const double* p, const double* w,
                                                                  ptrdiff_t m, const double* level,
                                                                  double* out) noexcept {
    return run(tarnwick::engine::quantile_many, n, p, w, m, level, out);
}

extern "C" TARNWICK_EXPORT int TARNWICK_CALL tarnwick_upper_quantile_many(int n, const double* p,
                                                                        const double* w, ptrdiff_t m,
                                                                        const double* level,
                                                                        double* out) noexcept {
    return run(tarnwick::upper_tail_engine::quantile_many, n, p, w, m, level, out);
}
