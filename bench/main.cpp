// Times, in one process and on identical inputs, the literal recursion (with
// its two scratch copies per level, as a host would have written it), the
// library's exported subr, a host's row recursion where the weights are
// integers and, when one is named, another build of the library loaded by
// path (an earlier version, say), and checks that all return the same bits.
// The bounded scenarios run each call in a child process instead, beside the
// memoised reference.
#include "baseline_library.h"
#include "bounded_call.h"
#include "lattice_cost.h"
#include "many.h"
#include "measurement.h"
#include "plain_row.h"
#include "report.h"
#include "scenarios.h"

#include "oracle/literal_recursion.h"
#include "support/bits.h"
#include "support/thread_with_stack.h"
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
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace tarnwick::bench {

namespace {

constexpr double kMinTotalSeconds = 0.2;
constexpr double kProbeSeconds = 0.02;
constexpr std::size_t kBoundedStackBytes = std::size_t{8} << 20;
// A bounded call that returned within this is timed again, side by side.
constexpr double kRetimeBelowSeconds = 1;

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
                 "                             are forecast (doubling per variable) to fit (default 20);\n"
                 "                             in the bounded scenarios, abandon the memoised reference\n"
                 "                             after this long\n"
                 "  --library-budget SECONDS   the same for the library, the baseline and the plain row,\n"
                 "                             forecast by the growth seen at the smaller counts (default\n"
                 "                             20); in the bounded scenarios, abandon a call after this long\n",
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

// One of the evaluations being compared, with the times it has taken so far
// in the current scenario: they decide whether the next count is worth
// starting.
class Side {
public:
    Side(Evaluation evaluate, Forecast forecast, double budget)
        : evaluate_(evaluate), forecast_(forecast), budget_(budget) {}

    Evaluation evaluation() const { return evaluate_; }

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

    bool fits(int n) const {
        return history_.empty() || static_cast<double>(kMinimumRuns) * forecast_(history_, n) <= budget_;
    }

    void add(int n, const Timing& timing) { history_.push_back({n, timing.seconds}); }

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

void record(const Timing& timing, Measured& into) {
    into.seconds = timing.seconds;
    into.result = timing.result;
}

// The sides compared with the library that take part in a scenario: the
// baseline when one is loaded, the plain row where the scenario's inputs
// are its kind. Each is timed side by side with the library.
struct Companions {
    Side* baseline = nullptr;
    Side* plain_row = nullptr;
};

// The literal recursion alone (it is the slow one); the library and its
// companions that fit their budgets side by side, batch by batch.
Row measure(const Scenario& scenario, int n, Side& reference, Side& library, const Companions& companions) {
    const Inputs in = scenario.make(n);
    Row row;
    row.scenario = scenario.name;
    row.n = n;
    row.x = in.x;
    if (reference.fits(n)) {
        const Timing timing = time_evaluation(reference.evaluation(), in, n, kMinTotalSeconds);
        reference.add(n, timing);
        record(timing, row.reference);
    }
    std::vector<std::pair<Side*, Measured*>> sides;
    for (const auto& side : {std::pair{&library, &row.library}, std::pair{companions.baseline, &row.baseline},
                             std::pair{plain_row_applies(in) ? companions.plain_row : nullptr, &row.plain_row}}) {
        if (side.first != nullptr && side.first->fits(n)) sides.push_back(side);
    }
    std::vector<Evaluation> evaluations;
    for (const auto& side : sides) evaluations.push_back(side.first->evaluation());
    const std::vector<Timing> timings = time_side_by_side(evaluations, in, n, kMinTotalSeconds);
    for (std::size_t i = 0; i < sides.size(); ++i) {
        sides[i].first->add(n, timings[i]);
        record(timings[i], *sides[i].second);
    }
    if (row.library.seconds) add_lattice_cost(in, n, row);
    return row;
}

// log(b / a) / log(m / l): the exponent of b over a against m over l.
std::optional<double> growth(std::optional<double> a, std::optional<double> b, std::optional<double> l,
                             std::optional<double> m) {
    if (!a || !b || !l || !m || *l == *m) return std::nullopt;
    return std::log(*b / *a) / std::log(*m / *l);
}

// The calls that returned soon in their child process, timed again here side
// by side, on a stack of the child's size: they return here too, since the
// library keeps no state between calls.
void retime_side_by_side(const std::vector<std::pair<Evaluation, Measured*>>& calls, const Inputs& in, int n) {
    std::vector<std::pair<Evaluation, Measured*>> soon;
    for (const auto& call : calls)
        if (call.second->seconds && *call.second->seconds < kRetimeBelowSeconds) soon.push_back(call);
    std::vector<Evaluation> evaluations;
    for (const auto& call : soon) evaluations.push_back(call.first);
    std::vector<Timing> timings;
    test::run_with_stack(kBoundedStackBytes,
                         [&] { timings = time_side_by_side(evaluations, in, n, kMinTotalSeconds); });
    for (std::size_t i = 0; i < timings.size(); ++i) record(timings[i], *soon[i].second);
}

// One count of a bounded scenario: the library, the baseline (when there is
// one) and the memoised reference, each first in a child process of its own.
Row measure_bounded(const Scenario& scenario, int n, const Options& options, Evaluation baseline,
                    const std::optional<Row>& previous) {
    const Inputs in = scenario.make(n);
    Row row;
    row.scenario = scenario.name;
    row.n = n;
    row.x = in.x;
    std::vector<std::pair<Evaluation, Measured*>> calls{{&subr, &row.library}};
    if (baseline != nullptr) calls.emplace_back(baseline, &row.baseline);
    for (const auto& [evaluate, into] : calls)
        *into = call_bounded(evaluate, in, n, options.library_budget, kBoundedStackBytes).measured;
    retime_side_by_side(calls, in, n);
    const BoundedOutcome memoised = memoised_bounded(in, options.reference_budget);
    row.memoised = memoised.measured;
    row.subtrees = memoised.subtrees;
    if (previous) {
        const std::optional<double> n0 = previous->n, n1 = n;
        row.library_exponent = growth(previous->library.seconds, row.library.seconds, n0, n1);
        row.library_exponent_in_subtrees =
            growth(previous->library.seconds, row.library.seconds, previous->subtrees, row.subtrees);
        row.subtrees_exponent = growth(previous->subtrees, row.subtrees, n0, n1);
    }
    return row;
}

// False, after a message on stderr, when the plain row differs from the
// literal recursion on a small case: integer weights 0...4 (0 among them), p
// in [0, 1] with both ends (the runs a row trims), every integer x from
// below 0 to above the total.
bool plain_row_matches_literal_recursion() {
    std::mt19937_64 engine(20);
    for (int n = 1; n <= 10; ++n) {
        for (int trial = 0; trial < 8; ++trial) {
            Inputs in;
            double total = 0;
            for (int i = 0; i < n; ++i) {
                const auto choice = engine() % 8;
                in.p.push_back(choice == 0 ? 0.0 : choice == 1 ? 1.0 : static_cast<double>(engine() >> 11) * 0x1p-53);
                in.w.push_back(static_cast<double>(engine() % 5));
                total += in.w.back();
            }
            for (double x = -2; x <= total + 2; ++x) {
                const double expected = test::literal_recursion(n, x, in.p.data(), in.w.data());
                const double got = plain_row(n, x, in.p.data(), in.w.data());
                if (test::bits_of(got) != test::bits_of(expected)) {
                    std::fprintf(stderr, "plain row %s, literal recursion %s at n = %d, x = %a\n",
                                 test::hex(got).c_str(), test::hex(expected).c_str(), n, x);
                    return false;
                }
            }
        }
    }
    return true;
}

struct CloseFile {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// 0 when every row agrees to the bit wherever more than one side ran, 1
// otherwise; 2 when the arguments cannot be acted on or the plain row fails
// its self-check.
int run(const Options& options) {
    if (!plain_row_matches_literal_recursion()) return 2;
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
    const double library_budget = options.library_budget;
    if (!options.baseline_path.empty()) {
        loaded = BaselineLibrary::load(options.baseline_path);
        if (!loaded) return 2;
        baseline.emplace(loaded->subr(), power_law, library_budget);
    }
    print_machine(stdout, options.reference_budget, library_budget, loaded ? options.baseline_path.c_str() : nullptr);
    print_table_header(stdout);
    Side reference(&test::host_recursion, doubling_per_variable, options.reference_budget);
    Side library(&subr, power_law, library_budget);
    Side plain(&plain_row, power_law, library_budget);
    bool all_agree = true;
    bool bounded_header_printed = false;
    auto emit = [&](const Row& row, bool bounded) {
        (bounded ? print_bounded_row : print_table_row)(stdout, row);
        if (csv) print_csv_row(csv.get(), row);
        if (!all_that_ran_agree(row)) all_agree = false;
    };
    for (const Scenario& scenario : scenarios()) {
        if (std::string(scenario.name).find(options.filter) == std::string::npos) continue;
        std::optional<Row> previous;
        if (scenario.bounded) {
            if (!bounded_header_printed) print_bounded_header(stdout, options.reference_budget, library_budget);
            bounded_header_printed = true;
            for (int n : scenario.counts) {
                previous = measure_bounded(scenario, n, options, loaded ? loaded->subr() : nullptr, previous);
                emit(*previous, true);
            }
            continue;
        }
        const bool integer_weights = plain_row_applies(scenario.make(scenario.counts.front()));
        reference.probe(scenario);
        library.probe(scenario);
        if (baseline) baseline->probe(scenario);
        if (integer_weights) plain.probe(scenario);
        const Companions companions{baseline ? &*baseline : nullptr, integer_weights ? &plain : nullptr};
        for (int n : scenario.counts) {
            Row row = measure(scenario, n, reference, library, companions);
            if (previous) {
                row.library_exponent = growth(previous->library.seconds, row.library.seconds, previous->n, n);
            }
            if (row.library.seconds) previous = row;
            emit(row, false);
        }
    }
    if (!run_companion_scenarios(stdout, options.filter)) all_agree = false;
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
