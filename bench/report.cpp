/*
 * Turns measured rows into text, either as aligned tables for reading or as CSV, on whatever
 * stream the caller passes. Small formatters turn each optional figure into a string or a
 * placeholder, so the time of a side that did not run is not read. Both the printed verdict on the
 * bits and all_that_ran_agree rest on one list, the sides whose result differs from the library's.
 * Each header is printed separately from its rows and shares their column order and, in the
 * tables, their widths, so the two must change together.
 */
#include "report.h"

#include "measurement.h"
#include "support/bits.h"

#include <cmath>
#include <fstream>
#include <utility>
#include <vector>

namespace tarnwick::bench {

namespace {

// Takes the first "model name" line: "model name : Foo" gives "Foo". Where the file cannot be
// opened the loop never starts and the answer is "unknown".
std::string cpu_model() {
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line;
    while (std::getline(cpuinfo, line)) {
        // rfind with position 0 can match only at the start of the line, so this is a prefix test
        // that does not scan the rest.
        if (line.rfind("model name", 0) != 0) continue;
        const auto colon = line.find(':');
        if (colon != std::string::npos) return line.substr(line.find_first_not_of(' ', colon + 1));
    }
    return "unknown";
}

std::string compiler() {
    // Clang is tested first because it defines __GNUC__ as well, and would otherwise be reported
    // as g++.
    char text[64];
#if defined(__clang__)
    std::snprintf(text, sizeof text, "clang %d.%d.%d", __clang_major__, __clang_minor__, __clang_patchlevel__);
#elif defined(__GNUC__)
    std::snprintf(text, sizeof text, "g++ %d.%d.%d", __GNUC__, __GNUC_MINOR__, __GNUC_PATCHLEVEL__);
#elif defined(_MSC_VER)
    std::snprintf(text, sizeof text, "MSVC %d", _MSC_FULL_VER);
#else
    std::snprintf(text, sizeof text, "unknown");
#endif
    return text;
}

// Three significant digits in the unit that keeps the rounded figure in [1, 1000).
std::string duration(double seconds) {
    // Ordered from the largest unit to the smallest; the loop takes the first that fits, so the
    // order matters.
    static const struct { double scale; const char* unit; } units[] = {
        {1, "s"}, {1e3, "ms"}, {1e6, "us"}, {1e9, "ns"}};
    for (const auto& u : units) {
        // The limit is 0.9995 and not 1 because %.3g rounds up from there: 0.0009996 s prints as
        // "1 ms", where a limit of 1 would give "1e+03 us". The nanosecond entry accepts whatever
        // is left, so the loop always returns.
        if (seconds * u.scale >= 0.9995 || u.scale == 1e9) {
            char text[32];
            std::snprintf(text, sizeof text, "%.3g %s", seconds * u.scale, u.unit);
            return text;
        }
    }
    return "";
}

// 2^(n-1) leaves over the library's time in nanoseconds, formed through its
// logarithm: past n = 1024 the count itself is beyond the range of a double.
std::string leaves_per_nanosecond(int n, double seconds) {
    // For n = 31 and 1 s this is 9.031 - 9 = 0.031, which gives 1.07 leaves per nanosecond.
    const double log10_rate = (n - 1) * std::log10(2.0) - std::log10(seconds * 1e9);
    char text[32];
    // Below 300 in magnitude the power of ten fits a double, whose largest value is about 1.8e308,
    // and can be formed directly.
    if (std::fabs(log10_rate) < 300) {
        std::snprintf(text, sizeof text, "%.3g", std::pow(10.0, log10_rate));
    } else {
        // Splits the logarithm into a whole exponent and a fraction that gives the leading digits.
        // For n = 1101 and 1 us the logarithm is 328.133, so 10^0.133 = 1.36 is printed as
        // "1.36e+328".
        const double exponent = std::floor(log10_rate);
        std::snprintf(text, sizeof text, "%.2fe+%.0f", std::pow(10.0, log10_rate - exponent), exponent);
    }
    return text;
}

// How many times longer `slower` took than `faster`; `absent` unless both ran.
std::string ratio(const Measured& slower, const Measured& faster, const char* absent) {
    if (!slower.seconds || !faster.seconds) return absent;
    char text[32];
    std::snprintf(text, sizeof text, "%.3g", *slower.seconds / *faster.seconds);
    return text;
}

// Meaningful only when both sides ran; disagreeing checks their times before it asks.
bool same_bits(const Measured& a, const Measured& b) { return test::bits_of(a.result) == test::bits_of(b.result); }

// The other sides that ran and returned bits other than the library's.
std::vector<std::pair<const char*, const Measured*>> disagreeing(const Row& row) {
    // Holds pointers into `row`, so the list must not outlive it.
    std::vector<std::pair<const char*, const Measured*>> found;
    // Without a library result there is nothing to compare against, and the list stays empty.
    if (!row.library.seconds) return found;
    for (const auto& side : {std::pair{"reference", &row.reference}, std::pair{"baseline", &row.baseline},
                             std::pair{"plain row", &row.plain_row}, std::pair{"memoised", &row.memoised}}) {
        if (side.second->seconds && !same_bits(*side.second, row.library)) found.push_back(side);
    }
    return found;
}

// The verdict on the bits, in the words of `absent`, `same` and `differ`:
// absent unless the library and another side ran.
const char* agreement(const Row& row, const char* absent, const char* same, const char* differ) {
    // An empty list of disagreements can also mean that nothing was compared, so that case is told
    // apart here before the list is consulted.
    const bool compared = row.reference.seconds || row.baseline.seconds || row.plain_row.seconds ||
                          row.memoised.seconds;
    if (!row.library.seconds || !compared) return absent;
    return disagreeing(row).empty() ? same : differ;
}

// A side without a time shows its failure text if it has one, and "-" if it was merely not run.
std::string seconds_shown(const Measured& side) {
    if (side.seconds) return duration(*side.seconds);
    return side.failure.empty() ? "-" : side.failure;
}

std::string exponent_shown(const std::optional<double>& exponent) {
    char text[16] = "-";
    if (exponent) std::snprintf(text, sizeof text, "%.2f", *exponent);
    return text;
}

void print_disagreements(std::FILE* out, const Row& row) {
    // One line for each differing side, with both results in full, since the table's last column
    // says only that some side differs.
    for (const auto& [name, side] : disagreeing(row))
        std::fprintf(out, "    library %s, %s %s\n", test::hex(row.library.result).c_str(), name,
                     test::hex(side->result).c_str());
}

}  // namespace

// Also true when the library did not run or had no other side to be compared with: it means no
// disagreement was seen, not that a comparison took place.
bool all_that_ran_agree(const Row& row) { return disagreeing(row).empty(); }

// The build type and flags are macros that must be defined when this is compiled. A null
// baseline_path leaves the baseline line out.
void print_machine(std::FILE* out, double reference_budget, double library_budget, const char* baseline_path) {
    std::fprintf(out, "cpu:      %s\n", cpu_model().c_str());
    std::fprintf(out, "compiler: %s\n", compiler().c_str());
    std::fprintf(out, "build:    %s, CXX flags: %s\n", TARNWICK_BENCH_BUILD_TYPE, TARNWICK_BENCH_CXX_FLAGS);
    if (baseline_path != nullptr) std::fprintf(out, "baseline: %s\n", baseline_path);
    std::fprintf(out, "budgets:  reference %g s, library, baseline and plain row %g s (a side is skipped, \"-\", where %zu"
                      " evaluations are forecast to take longer)\n\n",
                 reference_budget, library_budget, kMinimumRuns);
}

void print_table_header(std::FILE* out) {
    // The figures reach the rows as finished strings, so their columns are %s in both formats and
    // placeholders line up with numbers.
    std::fprintf(out, "%-12s %7s %11s %11s %9s %11s %9s %11s %9s %11s %8s %14s  %s\n", "scenario", "n", "reference",
                 "library", "ref/lib", "baseline", "base/lib", "plain row", "lib/plain", "leaves/ns", "exponent",
                 "ns/pt (floor)", "bits");
}

void print_table_row(std::FILE* out, const Row& row) {
    const std::string rate = row.library.seconds ? leaves_per_nanosecond(row.n, *row.library.seconds) : "-";
    char per_point[32] = "-";
    // The two per-point figures go together: only the first is tested, so whoever sets
    // ns_per_point must set floor_ns_per_point too.
    if (row.ns_per_point)
        std::snprintf(per_point, sizeof per_point, "%.3f (%.3f)", *row.ns_per_point, *row.floor_ns_per_point);
    // The ratios do not all point the same way. Above 1, ref/lib and base/lib mean the library was
    // faster, while lib/plain means it was slower than the plain row. The strings behind the
    // c_str() pointers are temporaries that live until the whole call has finished.
    std::fprintf(out, "%-12s %7d %11s %11s %9s %11s %9s %11s %9s %11s %8s %14s  %s\n", row.scenario.c_str(), row.n,
                 seconds_shown(row.reference).c_str(), seconds_shown(row.library).c_str(),
                 ratio(row.reference, row.library, "-").c_str(), seconds_shown(row.baseline).c_str(),
                 ratio(row.baseline, row.library, "-").c_str(), seconds_shown(row.plain_row).c_str(),
                 ratio(row.library, row.plain_row, "-").c_str(), rate.c_str(),
                 exponent_shown(row.library_exponent).c_str(), per_point, agreement(row, "-", "same", "DIFFER"));
    print_disagreements(out, row);
    // Pushes the row out before the next measurement, which may take long.
    std::fflush(out);
}

void print_bounded_header(std::FILE* out, double reference_budget, double library_budget) {
    // The text names the library's budget first and the memoised reference's second, the reverse
    // of the parameter order.
    std::fprintf(out,
                 "\nEach call below runs first in a child process, the library's and the baseline's on a thread"
                 " with an\n8 MiB stack, abandoned after %g s (the memoised reference after %g s); those that"
                 " returned within\n1 s are then timed side by side in this process. t~n^e: the library's"
                 " growth in n since the\nprevious count, t~m^e: in the memoised reference's distinct subtrees"
                 " m, m~n^e: m's own growth in n.\n\n",
                 library_budget, reference_budget);
    std::fprintf(out, "%-16s %7s %11s %6s %6s %11s %9s %11s %11s %6s  %s\n", "scenario", "n", "library", "t~n^e",
                 "t~m^e", "baseline", "base/lib", "memoised", "subtrees", "m~n^e", "bits");
}

void print_bounded_row(std::FILE* out, const Row& row) {
    char subtrees[32] = "-";
    // Four significant digits keep large counts within the column: 123456 becomes 1.235e+05. The
    // CSV writes the count without an exponent.
    if (row.subtrees) std::snprintf(subtrees, sizeof subtrees, "%.4g", *row.subtrees);
    std::fprintf(out, "%-16s %7d %11s %6s %6s %11s %9s %11s %11s %6s  %s\n", row.scenario.c_str(), row.n,
                 seconds_shown(row.library).c_str(), exponent_shown(row.library_exponent).c_str(),
                 exponent_shown(row.library_exponent_in_subtrees).c_str(), seconds_shown(row.baseline).c_str(),
                 ratio(row.baseline, row.library, "-").c_str(), seconds_shown(row.memoised).c_str(), subtrees,
                 exponent_shown(row.subtrees_exponent).c_str(), agreement(row, "-", "same", "DIFFER"));
    print_disagreements(out, row);
    std::fflush(out);
}

// The names follow the order of the arguments in print_csv_row; a new column has to be added at
// the same place in both.
void print_csv_header(std::FILE* out) {
    std::fprintf(out, "scenario,n,x,reference_seconds,library_seconds,ratio,baseline_seconds,baseline_ratio,"
                      "leaves_per_ns,bits_agree,reference_result,library_result,baseline_result,library_exponent,"
                      "ns_per_point,floor_ns_per_point,plain_row_seconds,library_per_plain_row,plain_row_result,"
                      "memoised_seconds,memoised_subtrees,memoised_result,library_failure,baseline_failure,"
                      "memoised_failure,library_exponent_in_subtrees,subtrees_exponent\n");
}

void print_csv_row(std::FILE* out, const Row& row) {
    // Missing values are left as empty fields here, not as the tables' "-", so that a numeric
    // column holds numbers or nothing.
    auto seconds = [](const Measured& side) {
        char text[32] = "";
        if (side.seconds) std::snprintf(text, sizeof text, "%.6e", *side.seconds);
        return std::string(text);
    };
    // A result is written only for a side that ran, in the same hex form as the disagreement
    // lines.
    auto result = [](const Measured& side) { return side.seconds ? test::hex(side.result) : std::string(); };
    // The format arrives at run time and must consume exactly one double; output beyond 31
    // characters would be cut off.
    auto optional = [](const std::optional<double>& v, const char* format) {
        char text[32] = "";
        if (v) std::snprintf(text, sizeof text, format, *v);
        return std::string(text);
    };
    // %a writes x in hexadecimal, so the exact threshold can be read back from the file.
    std::fprintf(out, "%s,%d,%a,%s,%s,%s,%s,%s,%s,%s,%s,%s,%s,%s,%s,%s,%s,%s,%s,%s,%s,%s,%s,%s,%s,%s,%s\n",
                 row.scenario.c_str(), row.n, row.x, seconds(row.reference).c_str(), seconds(row.library).c_str(),
                 ratio(row.reference, row.library, "").c_str(), seconds(row.baseline).c_str(),
                 ratio(row.baseline, row.library, "").c_str(),
                 row.library.seconds ? leaves_per_nanosecond(row.n, *row.library.seconds).c_str() : "",
                 agreement(row, "", "yes", "no"), result(row.reference).c_str(), result(row.library).c_str(),
                 result(row.baseline).c_str(), optional(row.library_exponent, "%.3f").c_str(),
                 optional(row.ns_per_point, "%.4g").c_str(), optional(row.floor_ns_per_point, "%.4g").c_str(),
                 seconds(row.plain_row).c_str(), ratio(row.library, row.plain_row, "").c_str(),
                 result(row.plain_row).c_str(), seconds(row.memoised).c_str(),
                 optional(row.subtrees, "%.0f").c_str(), result(row.memoised).c_str(), row.library.failure.c_str(),
                 row.baseline.failure.c_str(), row.memoised.failure.c_str(),
                 optional(row.library_exponent_in_subtrees, "%.3f").c_str(),
                 optional(row.subtrees_exponent, "%.3f").c_str());
    std::fflush(out);
}

}  // namespace tarnwick::bench
