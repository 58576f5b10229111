/* The companion module: the whole distribution of a small Poisson binomial
 * in one call, an upper tail far below what 1 - cdf can hold, and the
 * quantiles of both tails. The README's example. */
#include <stdio.h>
#include <tarnwick_many.h>

#define N 200

int main(void) {
    double p[N], w[N], x[N + 1], lower[N + 1];
    for (int i = 0; i < N; ++i) {
        p[i] = 0.01;
        w[i] = 1;
    }
    for (int k = 0; k <= N; ++k) x[k] = k;
    if (tarnwick_cdf_many(N, p, w, N + 1, x, lower) != TARNWICK_OK) return 1;
    printf("P(S <= 2) = %.6g\n", lower[2]);

    const double forty = 40;
    double upper;
    if (tarnwick_sf_many(N, p, w, 1, &forty, &upper) != TARNWICK_OK) return 1;
    printf("P(S > 40) = %.6g, 1 - P(S <= 40) = %g\n", upper, 1 - lower[40]);

    const double levels[] = {0.5, 0.99}, one_percent = 0.01;
    double median_and_99[2], upper_one_percent;
    if (tarnwick_quantile_many(N, p, w, 2, levels, median_and_99) != TARNWICK_OK) return 1;
    if (tarnwick_upper_quantile_many(N, p, w, 1, &one_percent, &upper_one_percent) != TARNWICK_OK) return 1;
    printf("median %g, 99%% quantile %g, least x with P(S > x) <= 0.01: %g\n", median_and_99[0],
           median_and_99[1], upper_one_percent);
    return 0;
}
