/* An outside C program built against the installed companion module:
 * prints P(S <= 2.5) for p = {0.5, 0.25}, w = {1, 2}, and fails unless the
 * upper tail there is P(S = 3) = 0.5 * 0.25, exactly 0.125. */
#include <stdio.h>
#include <tarnwick_many.h>

int main(void) {
    const double p[] = {0.5, 0.25}, w[] = {1, 2}, x[] = {2.5};
    double lower, upper;
    if (tarnwick_cdf_many(2, p, w, 1, x, &lower) != TARNWICK_OK ||
        tarnwick_sf_many(2, p, w, 1, x, &upper) != TARNWICK_OK) {
        fprintf(stderr, "a call failed\n");
        return 1;
    }
    if (upper != 0.125) {
        fprintf(stderr, "sf gave %a, expected 0x1p-3\n", upper);
        return 1;
    }
    printf("%.17g\n", lower);
    return 0;
}
