// What the harness prints: the machine and build it ran on, then one row per
// scenario and count, as a table on stdout and optionally as CSV.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

namespace tarnwick::bench {

// One side's median time (empty: not timed) and what it returned; when a
// bounded call gave no time, why ("> 20 s", "SIGSEGV", ...).
struct Measured {
    std::optional<double> seconds;
    double result = 0;
    std::string failure;
};

struct Row {
    std::string scenario;
    int n = 0;
    double x = 0;
    Measured reference, library, baseline;
    // The host's row recursion for integer weights (plain_row.h), where it applies.
    Measured plain_row;
    // The memoised reference, and its count of distinct (count, threshold) subtrees.
    Measured memoised;
    std::optional<double> subtrees;
    // log(t / t') / log(n / n') against the library's previous count of the
    // scenario: the exponent of its growth in n there. The same against the
    // subtrees (the library's time, then the count itself, in n).
    std::optional<double> library_exponent, library_exponent_in_subtrees, subtrees_exponent;
    // Where the lattice programme takes the input: the library's time per
    // point it computes, and a bare pass's over as many (lattice_cost.h).
    std::optional<double> ns_per_point, floor_ns_per_point;
};

// baseline_path: the library loaded beside the linked one, or null.
void print_machine(std::FILE* out, double reference_budget, double library_budget, const char* baseline_path);
void print_table_header(std::FILE* out);
void print_table_row(std::FILE* out, const Row& row);
// The bounded scenarios' table: each call in a child process, beside the memoised reference.
void print_bounded_header(std::FILE* out, double reference_budget, double library_budget);
void print_bounded_row(std::FILE* out, const Row& row);

void print_csv_header(std::FILE* out);
void print_csv_row(std::FILE* out, const Row& row);

// Whether every side that ran returned the library's 64-bit pattern.
bool all_that_ran_agree(const Row& row);

}  // namespace tarnwick::bench
