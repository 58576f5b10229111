/* Tarnwick: the distribution function of a weighted sum of independent
 * Bernoulli variables, by exact enumeration.
 *
 * For n variables, variable i present with probability p[i] and then adding
 * w[i] to S = sum_i w[i] * B[i], the library returns P(S <= x). The value is
 * the one fixed recursion of the documentation, to the last bit: the last
 * variable is taken absent (value A, threshold x) and present (value B,
 * threshold x - w[n-1]), and the result is (1 - p[n-1])*A + p[n-1]*B with each
 * product rounded on its own; one variable is the step 0 if x < 0, else 1 if
 * x >= w[0], else 1 - p[0].
 *
 * Contracts shared by both entries:
 *  - p and w hold at least n doubles when n >= 1; they are only read.
 *  - n == 0 is the empty sum: 1 for x >= 0, 0 for x < 0, NaN for a NaN x.
 *    n < 0 gives a quiet NaN. For n <= 0 neither array is read (may be null).
 *  - Arithmetic is IEEE binary64, round-to-nearest-even, subnormals honoured,
 *    exceptions masked, whatever floating-point mode the calling thread has
 *    set (flush-to-zero, denormals-are-zero, another rounding mode, unmasked
 *    traps); the caller's mode is restored exactly before returning.
 *  - A NaN result is the same on every platform: each node is evaluated as
 *    written, an operation with a NaN operand returns its first NaN operand
 *    quieted, and an invalid operation on numbers returns 0xfff8000000000000.
 *  - Reentrant, no heap allocation, no state between calls, never throws.
 */
#ifndef TARNWICK_H
#define TARNWICK_H

#include <limits.h>

#if defined(_WIN32)
#  define TARNWICK_CALL __cdecl
#else
#  define TARNWICK_CALL
#endif

#if defined(__cplusplus)
#  define TARNWICK_NOEXCEPT noexcept
static_assert(sizeof(int) * CHAR_BIT == 32, "the count is a 32-bit signed integer");
extern "C" {
#else
#  define TARNWICK_NOEXCEPT
_Static_assert(sizeof(int) * CHAR_BIT == 32, "the count is a 32-bit signed integer");
#endif

/* P(S <= x) for the n variables described by p[0..n-1] and w[0..n-1]. */
double TARNWICK_CALL subr(int n, double x, const double *p, const double *w) TARNWICK_NOEXCEPT;

/* By-reference form: reads *n and *x once each, evaluates as subr, and only
 * then stores the result at *out (which may point into p or w). */
void TARNWICK_CALL cdf(const int *n, const double *x, const double *p, const double *w,
                       double *out) TARNWICK_NOEXCEPT;

#if defined(__cplusplus)
}
#endif

#endif /* TARNWICK_H */
