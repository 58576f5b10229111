// What the harness prints: the machine and build it ran on, then one row per
// scenario and count, as a table on stdout and optionally as CSV.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

namespace tarnwick::bench {

struct Row {
    std::string scenario;
    int n;
    double x;
    std::optional<double> reference_seconds, library_seconds;  // empty: over budget
    double reference_result, library_result;
    // log(t / t') / log(n / n') against the library's previous count of the
    // scenario: the exponent of its growth in n there.
    std::optional<double> library_exponent;
};

void print_machine(std::FILE* out, double reference_budget, double library_budget);
void print_table_header(std::FILE* out);
void print_table_row(std::FILE* out, const Row& row);

void print_csv_header(std::FILE* out);
void print_csv_row(std::FILE* out, const Row& row);

// Whether both sides ran and returned the same 64-bit pattern.
bool both_ran(const Row& row);
bool bits_agree(const Row& row);

}  // namespace tarnwick::bench
