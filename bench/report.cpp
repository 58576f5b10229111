#include "report.h"

#include "measurement.h"
#include "support/bits.h"

#include <cmath>
#include <fstream>

namespace tarnwick::bench {

namespace {

std::string cpu_model() {
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line;
    while (std::getline(cpuinfo, line)) {
        if (line.rfind("model name", 0) != 0) continue;
        const auto colon = line.find(':');
        if (colon != std::string::npos) return line.substr(line.find_first_not_of(' ', colon + 1));
    }
    return "unknown";
}

std::string compiler() {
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
    static const struct { double scale; const char* unit; } units[] = {
        {1, "s"}, {1e3, "ms"}, {1e6, "us"}, {1e9, "ns"}};
    for (const auto& u : units) {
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
    const double log10_rate = (n - 1) * std::log10(2.0) - std::log10(seconds * 1e9);
    char text[32];
    if (std::fabs(log10_rate) < 300) {
        std::snprintf(text, sizeof text, "%.3g", std::pow(10.0, log10_rate));
    } else {
        const double exponent = std::floor(log10_rate);
        std::snprintf(text, sizeof text, "%.2fe+%.0f", std::pow(10.0, log10_rate - exponent), exponent);
    }
    return text;
}

std::string ratio(const Row& row) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3g", *row.reference_seconds / *row.library_seconds);
    return text;
}

const char* agreement(const Row& row) {
    if (!both_ran(row)) return "-";
    return bits_agree(row) ? "same" : "DIFFER";
}

}  // namespace

bool both_ran(const Row& row) { return row.reference_seconds && row.library_seconds; }

bool bits_agree(const Row& row) {
    return test::bits_of(row.reference_result) == test::bits_of(row.library_result);
}

void print_machine(std::FILE* out, double reference_budget, double library_budget) {
    std::fprintf(out, "cpu:      %s\n", cpu_model().c_str());
    std::fprintf(out, "compiler: %s\n", compiler().c_str());
    std::fprintf(out, "build:    %s, CXX flags: %s\n", TARNWICK_BENCH_BUILD_TYPE, TARNWICK_BENCH_CXX_FLAGS);
    std::fprintf(out, "budgets:  reference %g s, library %g s (a side is skipped, \"-\", where %zu evaluations"
                      " are forecast to take longer)\n\n",
                 reference_budget, library_budget, kMinimumRuns);
}

void print_table_header(std::FILE* out) {
    std::fprintf(out, "%-11s %7s %11s %11s %9s %11s %8s  %s\n", "scenario", "n", "reference", "library",
                 "ref/lib", "leaves/ns", "exponent", "bits");
}

void print_table_row(std::FILE* out, const Row& row) {
    const std::string reference = row.reference_seconds ? duration(*row.reference_seconds) : "-";
    const std::string library = row.library_seconds ? duration(*row.library_seconds) : "-";
    const std::string speedup = both_ran(row) ? ratio(row) : "-";
    const std::string rate = row.library_seconds ? leaves_per_nanosecond(row.n, *row.library_seconds) : "-";
    char exponent[16] = "-";
    if (row.library_exponent) std::snprintf(exponent, sizeof exponent, "%.2f", *row.library_exponent);
    std::fprintf(out, "%-11s %7d %11s %11s %9s %11s %8s  %s\n", row.scenario.c_str(), row.n, reference.c_str(),
                 library.c_str(), speedup.c_str(), rate.c_str(), exponent, agreement(row));
    if (both_ran(row) && !bits_agree(row))
        std::fprintf(out, "    reference %s, library %s\n", test::hex(row.reference_result).c_str(),
                     test::hex(row.library_result).c_str());
    std::fflush(out);
}

void print_csv_header(std::FILE* out) {
    std::fprintf(out, "scenario,n,x,reference_seconds,library_seconds,ratio,leaves_per_ns,bits_agree,"
                      "reference_result,library_result,library_exponent\n");
}

void print_csv_row(std::FILE* out, const Row& row) {
    auto seconds = [](const std::optional<double>& s) {
        char text[32] = "";
        if (s) std::snprintf(text, sizeof text, "%.6e", *s);
        return std::string(text);
    };
    auto result = [](bool ran, double value) { return ran ? test::hex(value) : std::string(); };
    char exponent[16] = "";
    if (row.library_exponent) std::snprintf(exponent, sizeof exponent, "%.3f", *row.library_exponent);
    std::fprintf(out, "%s,%d,%a,%s,%s,%s,%s,%s,%s,%s,%s\n", row.scenario.c_str(), row.n, row.x,
                 seconds(row.reference_seconds).c_str(), seconds(row.library_seconds).c_str(),
                 both_ran(row) ? ratio(row).c_str() : "",
                 row.library_seconds ? leaves_per_nanosecond(row.n, *row.library_seconds).c_str() : "",
                 both_ran(row) ? (bits_agree(row) ? "yes" : "no") : "",
                 result(row.reference_seconds.has_value(), row.reference_result).c_str(),
                 result(row.library_seconds.has_value(), row.library_result).c_str(), exponent);
    std::fflush(out);
}

}  // namespace tarnwick::bench
