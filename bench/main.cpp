// Times, in one process and on identical inputs, the literal recursion (with
// its two scratch copies per level, as a host would have written it), the
// library's exported subr and, when one is named, another build of the
// library loaded by path (an earlier version, say), and checks that all
// return the same bits.
#include "baseline_library.h"
#include "lattice_cost.h"
#include "measurement.h"
#include "report.h"
#include "scenarios.h"

#include "oracle/literal_recursion.h"
#include "tarnwick.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarnwick::bench {

namespace {

constexpr double kMinTotalSeconds = 0.2;
constexpr double kProbeSeconds = 0.02;

struct Options {
    std::string csv_path;
    std::string filter;
    std::string baseline_path;
    double reference_budget = 20;
    double library_budget = 20;
};

void print_usage(std::FILE* out, const char* program) {
    std::fprintf(out,
                 "usage: %s [--csv FILE] [--filter SUBSTRING] [--baseline LIBRARY] [--reference-budget SECONDS]"
                 " [--library-budget SECONDS]\n"
                 "  --csv FILE                 also write the rows to FILE as CSV\n"
                 "  --filter SUBSTRING         only the scenarios whose name contains SUBSTRING\n"
                 "  --baseline LIBRARY         also time the subr of this shared library (a path), side by\n"
                 "                             side with the library, under the library's budget\n"
                 "  --reference-budget SECONDS time the literal recursion only where three evaluations\n"
                 "                             are forecast (doubling per variable) to fit (default 20)\n"
                 "  --library-budget SECONDS   the same for the library, forecast by the growth seen\n"
                 "                             at the smaller counts (default 20)\n",
                 program);
}

std::optional<double> parse_seconds(const char* text) {
    char* end = nullptr;
    const double seconds = std::strtod(text, &end);
    if (end == text || *end != '\0' || !(seconds >= 0)) return std::nullopt;
    return seconds;
}

// Empty, after a message on stderr, when the arguments are not understood.
std::optional<Options> parse_options(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
        if (i + 1 == argc) {
            std::fprintf(stderr, "%s: unknown option or missing value: %s\n", argv[0], flag.c_str());
            return std::nullopt;
        }
        const char* value = argv[++i];
        if (flag == "--csv") {
            options.csv_path = value;
        } else if (flag == "--filter") {
            options.filter = value;
        } else if (flag == "--baseline") {
            options.baseline_path = value;
        } else if (flag == "--reference-budget" || flag == "--library-budget") {
            const auto seconds = parse_seconds(value);
            if (!seconds) {
                std::fprintf(stderr, "%s: %s needs a number of seconds, not %s\n", argv[0], flag.c_str(), value);
                return std::nullopt;
            }
            (flag == "--reference-budget" ? options.reference_budget : options.library_budget) = *seconds;
        } else {
            std::fprintf(stderr, "%s: unknown option: %s\n", argv[0], flag.c_str());
            return std::nullopt;
        }
    }
    return options;
}

// One of the two evaluations being compared, with the times it has taken so
// far in the current scenario: they decide whether the next count is worth
// starting.
class Side {
public:
    Side(Evaluation evaluate, Forecast forecast, double budget)
        : evaluate_(evaluate), forecast_(forecast), budget_(budget) {}

    // Fresh samples at two small counts of the scenario, below its first, so
    // that the forecast for that first count rests on this scenario's inputs.
    // A scenario starting at a count too small for them is timed outright.
    void probe(const Scenario& scenario) {
        history_.clear();
        const int first = scenario.counts.front();
        for (int n : {first - 8, first - 4}) {
            if (n < 1) continue;
            const Inputs in = scenario.make(n);
            history_.push_back({n, time_evaluation(evaluate_, in, n, kProbeSeconds).seconds});
        }
    }

    std::optional<Timing> time_within_budget(const Inputs& in, int n) {
        if (!history_.empty() && static_cast<double>(kMinimumRuns) * forecast_(history_, n) > budget_)
            return std::nullopt;
        const Timing timing = time_evaluation(evaluate_, in, n, kMinTotalSeconds);
        history_.push_back({n, timing.seconds});
        return timing;
    }

private:
    Evaluation evaluate_;
    Forecast forecast_;
    double budget_;
    std::vector<Sample> history_;
};

// The library's time per lattice point, beside a bare pass over a row of the
// call's mean width (some 10^7 points of it, so a few milliseconds).
void add_lattice_cost(const Inputs& in, int n, Row& row) {
    const auto points = lattice_points(in, n);
    if (!points || *points == 0) return;
    row.ns_per_point = *row.library.seconds * 1e9 / static_cast<double>(*points);
    const std::int64_t width = std::max<std::int64_t>(1, *points / n);
    const auto counts = static_cast<int>(std::clamp<std::int64_t>(10'000'000 / width, 1, n));
    row.floor_ns_per_point = bare_pass_ns_per_point(width, counts);
}

void record(const std::optional<Timing>& timing, Measured& into) {
    if (!timing) return;
    into.seconds = timing->seconds;
    into.result = timing->result;
}

// The baseline, when there is one, is timed right after the library, so the
// two share the machine's state as closely as a shared machine allows.
Row measure(const Scenario& scenario, int n, Side& reference, Side& library, std::optional<Side>& baseline) {
    const Inputs in = scenario.make(n);
    Row row{scenario.name, n, in.x, {}, {}, {}, std::nullopt, std::nullopt, std::nullopt};
    record(reference.time_within_budget(in, n), row.reference);
    record(library.time_within_budget(in, n), row.library);
    if (baseline) record(baseline->time_within_budget(in, n), row.baseline);
    if (row.library.seconds) add_lattice_cost(in, n, row);
    return row;
}

struct CloseFile {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// 0 when every row agrees to the bit wherever more than one side ran, 1
// otherwise; 2 when the arguments cannot be acted on.
int run(const Options& options) {
    std::unique_ptr<std::FILE, CloseFile> csv;
    if (!options.csv_path.empty()) {
        csv.reset(std::fopen(options.csv_path.c_str(), "w"));
        if (!csv) {
            std::fprintf(stderr, "cannot write %s: %s\n", options.csv_path.c_str(), std::strerror(errno));
            return 2;
        }
        print_csv_header(csv.get());
    }
    std::optional<BaselineLibrary> loaded;
    std::optional<Side> baseline;
    if (!options.baseline_path.empty()) {
        loaded = BaselineLibrary::load(options.baseline_path);
        if (!loaded) return 2;
        baseline.emplace(loaded->subr(), power_law, options.library_budget);
    }
    print_machine(stdout, options.reference_budget, options.library_budget,
                  loaded ? options.baseline_path.c_str() : nullptr);
    print_table_header(stdout);
    Side reference(&test::host_recursion, doubling_per_variable, options.reference_budget);
    Side library(&subr, power_law, options.library_budget);
    bool all_agree = true;
    for (const Scenario& scenario : scenarios()) {
        if (std::string(scenario.name).find(options.filter) == std::string::npos) continue;
        reference.probe(scenario);
        library.probe(scenario);
        if (baseline) baseline->probe(scenario);
        std::optional<Sample> previous;
        for (int n : scenario.counts) {
            Row row = measure(scenario, n, reference, library, baseline);
            if (row.library.seconds) {
                if (previous) {
                    row.library_exponent = std::log(*row.library.seconds / previous->seconds) /
                                           std::log(static_cast<double>(n) / previous->n);
                }
                previous = Sample{n, *row.library.seconds};
            }
            print_table_row(stdout, row);
            if (csv) print_csv_row(csv.get(), row);
            if (!all_that_ran_agree(row)) all_agree = false;
        }
    }
    return all_agree ? 0 : 1;
}

}  // namespace

}  // namespace tarnwick::bench

int main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        tarnwick::bench::print_usage(stdout, argv[0]);
        return 0;
    }
    const auto options = tarnwick::bench::parse_options(argc, argv);
    if (!options) {
        tarnwick::bench::print_usage(stderr, argv[0]);
        return 2;
    }
    return tarnwick::bench::run(*options);
}
