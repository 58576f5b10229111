/* A Windows program that knows Tarnwick.dll only by its file name: it loads
 * the DLL, finds each entry by name and by ordinal (the module-definition
 * file pins cdf to 1 and subr to 2, and nothing may sit at 3), and takes
 * every case of a host cases file through subr as found by name and cdf as
 * found by ordinal, requiring the expected bits from both.
 * Usage: tarnwick-windows-host Tarnwick.dll host_cases.txt */
#include <windows.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

typedef double(__cdecl *subr_entry)(int, double, const double *, const double *);
typedef void(__cdecl *cdf_entry)(const int *, const double *, const double *, const double *, double *);
typedef void (*any_entry)(void);

/* A line is n x p[0..n-1] w[0..n-1] expected, each value 16 hex digits;
 * the largest case of the file has 200 variables. */
enum { kMaxCount = 1024, kMaxLine = 17 * (2 * kMaxCount + 2) + 16 };

struct Entries {
    subr_entry subr;
    cdf_entry cdf;
};

static any_entry find_by_name(HMODULE library, const char *name) {
    return (any_entry)GetProcAddress(library, name);
}

static any_entry find_by_ordinal(HMODULE library, WORD ordinal) {
    return (any_entry)GetProcAddress(library, MAKEINTRESOURCEA(ordinal));
}

static int entry_is_at(HMODULE library, const char *name, WORD ordinal) {
    const any_entry by_name = find_by_name(library, name);
    if (by_name && by_name == find_by_ordinal(library, ordinal)) return 1;
    fprintf(stderr, "%s is not export ordinal %u\n", name, (unsigned)ordinal);
    return 0;
}

static int find_entries(HMODULE library, struct Entries *entries) {
    if (!entry_is_at(library, "cdf", 1) || !entry_is_at(library, "subr", 2)) return 0;
    if (find_by_ordinal(library, 3)) {
        fprintf(stderr, "an export at ordinal 3: the table holds more than cdf and subr\n");
        return 0;
    }
    entries->subr = (subr_entry)find_by_name(library, "subr");
    entries->cdf = (cdf_entry)find_by_ordinal(library, 1);
    return 1;
}

static uint64_t bits_of(double value) {
    uint64_t bits;
    memcpy(&bits, &value, sizeof bits);
    return bits;
}

/* One raw pattern of exactly 16 hex digits, then a blank or the line's end. */
static int read_pattern(char **cursor, double *value) {
    char *end;
    while (**cursor == ' ') ++*cursor;
    const uint64_t bits = strtoull(*cursor, &end, 16);
    if (end - *cursor != 16 || (*end != ' ' && *end != '\0')) return 0;
    memcpy(value, &bits, sizeof *value);
    *cursor = end;
    return 1;
}

static int read_patterns(char **cursor, double *values, long count) {
    for (long i = 0; i < count; ++i) {
        if (!read_pattern(cursor, &values[i])) return 0;
    }
    return 1;
}

struct Case {
    int n;
    double x, expected;
    double p[kMaxCount], w[kMaxCount];
};

static int parse_case(char *line, struct Case *c) {
    char *cursor;
    const long n = strtol(line, &cursor, 10);
    if (cursor == line || n > kMaxCount) return 0;
    const long count = n > 0 ? n : 0;
    c->n = (int)n;
    return read_pattern(&cursor, &c->x) && read_patterns(&cursor, c->p, count) &&
           read_patterns(&cursor, c->w, count) && read_pattern(&cursor, &c->expected) && *cursor == '\0';
}

static int reproduces(const struct Entries *entries, const struct Case *c, const char *line, long number) {
    const double by_value = entries->subr(c->n, c->x, c->p, c->w);
    double by_reference = 0;
    entries->cdf(&c->n, &c->x, c->p, c->w, &by_reference);
    if (bits_of(by_value) == bits_of(c->expected) && bits_of(by_reference) == bits_of(c->expected)) return 1;
    fprintf(stderr, "case %ld: %s  subr %016llx, cdf %016llx, expected %016llx\n", number, line,
            (unsigned long long)bits_of(by_value), (unsigned long long)bits_of(by_reference),
            (unsigned long long)bits_of(c->expected));
    return 0;
}

static int reproduce_all(const struct Entries *entries, FILE *cases) {
    static char line[kMaxLine];
    static struct Case c;
    long number = 0;
    while (fgets(line, sizeof line, cases)) {
        ++number;
        line[strcspn(line, "\r\n")] = '\0';
        if (!parse_case(line, &c)) {
            fprintf(stderr, "case %ld is not n, then 2n + 2 patterns of 16 hex digits: %s\n", number, line);
            return 0;
        }
        if (!reproduces(entries, &c, line, number)) return 0;
    }
    if (number == 0) {
        fprintf(stderr, "no cases\n");
        return 0;
    }
    printf("%ld cases reproduced through subr by name and cdf by ordinal\n", number);
    return 1;
}

int main(int argc, char **argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: %s Tarnwick.dll host_cases.txt\n", argv[0]);
        return 2;
    }
    HMODULE library = LoadLibraryA(argv[1]);
    if (!library) {
        fprintf(stderr, "cannot load %s (error %lu)\n", argv[1], (unsigned long)GetLastError());
        return 1;
    }
    FILE *cases = fopen(argv[2], "r");
    if (!cases) {
        fprintf(stderr, "cannot open %s\n", argv[2]);
        return 1;
    }
    struct Entries entries;
    const int passed = find_entries(library, &entries) && reproduce_all(&entries, cases);
    fclose(cases);
    return passed ? 0 : 1;
}
