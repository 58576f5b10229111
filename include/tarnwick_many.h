/* TarnwickMany: the Tarnwick recursion at many thresholds in one call, its
 * upper tail, and the quantiles of both.
 *
 * The variables are those of tarnwick.h: n of them, variable i present with
 * probability p[i] and then adding w[i] to S.
 *
 *  - tarnwick_cdf_many: out[i] has exactly the bits subr(n, x[i], p, w)
 *    returns, P(S <= x[i]).
 *  - tarnwick_sf_many: out[i] is the upper-tail recursion at x[i], the same
 *    tree with complemented leaves: one variable is 1 if x < 0, else 0 if
 *    x >= w[0], else p[0]; n variables combine as the lower tail does,
 *    (1 - p[n-1])*A + p[n-1]*B, each product rounded on its own (a NaN
 *    p[0] at a leaf is quieted, as every operation quiets it). With
 *    w[0] >= 0 and every p in [0, 1] it is P(S > x[i]), to a relative error
 *    that does not depend on how small the tail is (docs/accuracy.md).
 *    n == 0: 1 for x < 0, 0 for x >= 0, NaN for a NaN x; n < 0: NaN.
 *  - tarnwick_quantile_many: for a level in (0, 1], the least x with
 *    cdf(x) >= level; for level 0, the least x with cdf(x) > 0, the lowest
 *    point of the support.
 *  - tarnwick_upper_quantile_many: for a level in [0, 1), the least x with
 *    sf(x) <= level; for level 1, the least x with sf(x) < 1.
 *    Both quantiles need every p in [0, 1] and every weight finite, where
 *    cdf is non-decreasing and sf non-increasing in x; they are +0 rather
 *    than -0 when the answer is zero. A NaN level, a level outside [0, 1],
 *    a p outside [0, 1] or a weight that is not finite gives NaN there.
 *
 * Contracts shared by the four entries:
 *  - p and w hold at least n doubles when n >= 1, x (or level) and out at
 *    least m; the inputs are only read, and out overlaps none of them. For
 *    m <= 0 nothing is read or written.
 *  - Each returns TARNWICK_OK, or another TARNWICK_* code, having written
 *    nothing to out.
 *  - The floating-point environment, NaN rule and reentrancy of tarnwick.h;
 *    never throws; safe from any number of threads at once.
 *  - Working memory comes from the heap, at most one allocation a call,
 *    released before returning; README states how much, as a function of
 *    the input.
 */
#ifndef TARNWICK_MANY_H
#define TARNWICK_MANY_H

#include <limits.h>
#include <stddef.h>

#if !defined(TARNWICK_CALL)
#  if defined(_WIN32)
#    define TARNWICK_CALL __cdecl
#  else
#    define TARNWICK_CALL
#  endif
#endif

#if !defined(TARNWICK_NOEXCEPT)
#  if defined(__cplusplus)
#    define TARNWICK_NOEXCEPT noexcept
#  else
#    define TARNWICK_NOEXCEPT
#  endif
#endif

#if defined(__cplusplus)
static_assert(sizeof(int) * CHAR_BIT == 32, "the count is a 32-bit signed integer");
extern "C" {
#else
_Static_assert(sizeof(int) * CHAR_BIT == 32, "the count is a 32-bit signed integer");
#endif

/* The call succeeded: out[0..m-1] are written. */
#define TARNWICK_OK 0
/* The working memory the call needs could not be allocated. */
#define TARNWICK_NO_MEMORY 1
/* m thresholds (or levels) are more than any array holds:
 * m > PTRDIFF_MAX / sizeof(double). */
#define TARNWICK_TOO_MANY 2

int TARNWICK_CALL tarnwick_cdf_many(int n, const double *p, const double *w, ptrdiff_t m, const double *x,
                                    double *out) TARNWICK_NOEXCEPT;

int TARNWICK_CALL tarnwick_sf_many(int n, const double *p, const double *w, ptrdiff_t m, const double *x,
                                   double *out) TARNWICK_NOEXCEPT;

int TARNWICK_CALL tarnwick_quantile_many(int n, const double *p, const double *w, ptrdiff_t m,
                                         const double *level, double *out) TARNWICK_NOEXCEPT;

int TARNWICK_CALL tarnwick_upper_quantile_many(int n, const double *p, const double *w, ptrdiff_t m,
                                               const double *level, double *out) TARNWICK_NOEXCEPT;

#if defined(__cplusplus)
}
#endif

#endif /* TARNWICK_MANY_H */
