// Prints the cases every host test evaluates through its own language, one
// per line, each value as its raw 64-bit pattern in hex, with the bits subr
// returns for it:
//   n x p[0] .. p[n-1] w[0] .. w[n-1] expected
// A host that reads the patterns, calls the library its own way and prints
// the same expected bits has passed every argument and the result through
// unchanged.
#include "oracle/random_cases.h"
#include "support/bits.h"

#include <tarnwick.h>

#include <cinttypes>
#include <cstdio>
#include <vector>

namespace {

using tarnwick::test::Case;

void print_pattern(double value) {
    std::printf(" %016" PRIx64, tarnwick::test::bits_of(value));
}

void print(const Case& c) {
    std::printf("%d", c.n);
    print_pattern(c.x);
    for (double v : c.p) print_pattern(v);
    for (double v : c.w) print_pattern(v);
    print_pattern(subr(c.n, c.x, c.p.data(), c.w.data()));
    std::printf("\n");
}

}  // namespace

int main() {
    // The documented examples, then special values, then counts where the
    // engine's shortcuts decide: a binomial and a lattice of 200 variables.
    print({2, 2.5, {0.5, 0.25}, {1, 2}});
    print({1, 0, {0.3}, {2}});
    print({1, -0.0, {0.3}, {2}});
    tarnwick::test::CaseGenerator generator(91);
    for (int i = 0; i < 40; ++i) print(generator.next(12));
    Case binomial{200, 97, {}, {}}, lattice{200, 301, {}, {}};
    for (int i = 0; i < 200; ++i) {
        binomial.p.push_back((i % 97) / 97.0);
        binomial.w.push_back(1);
        lattice.p.push_back((i % 89) / 89.0);
        lattice.w.push_back(1 + i % 5);
    }
    print(binomial);
    print(lattice);
    return 0;
}
