/* An outside C program built against the installed package: prints
 * P(S <= 2.5) for p = {0.5, 0.25}, w = {1, 2}, and fails unless both entries
 * give the same bits. */
#include <stdio.h>
#include <string.h>
#include <tarnwick.h>

int main(void) {
    const double p[] = {0.5, 0.25}, w[] = {1, 2};
    const int n = 2;
    const double x = 2.5;
    double by_reference;
    cdf(&n, &x, p, w, &by_reference);
    const double by_value = subr(n, x, p, w);
    if (memcmp(&by_reference, &by_value, sizeof by_value) != 0) {
        fprintf(stderr, "cdf gave %a, subr %a\n", by_reference, by_value);
        return 1;
    }
    printf("%.17g\n", by_value);
    return 0;
}
