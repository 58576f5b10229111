/* Linked against the library at build time: the README's example. */
#include <stdio.h>
#include <tarnwick.h>

int main(void) {
    const double p[] = {0.5, 0.25}, w[] = {1, 2};
    int n = 2;
    double x = 2.5, out;
    cdf(&n, &x, p, w, &out);
    printf("P(S <= 2.5) = %g (cdf), %g (subr)\n", out, subr(n, x, p, w));
    return 0;
}
