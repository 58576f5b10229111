// The accuracy sweep: every family's cases through both tails, subr for
// P(S <= x) and tarnwick_sf_many for P(S > x), against the recursion's tree
// in exact arithmetic and against the true probability, with the peer's
// values beside them when given.
//
//   tarnwick-accuracy families
//       lists the families and how they are drawn, tab-separated
//   tarnwick-accuracy cases FILE [--cases-per-family N]
//       writes the cases the peer can evaluate (for bench/r/peer_accuracy.R)
//   tarnwick-accuracy sweep [--cases-per-family N] [--peer FILE] [--csv FILE] [--threads N]
//       measures every case; exits 1 if a case with p in [0, 1] exceeds either tail's bound
#include "error_bound.h"
#include "families.h"
#include "measurement.h"
#include "peer_cases.h"

#include "tarnwick.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace tarnwick::accuracy {

namespace {

// These names serve both as the method part of a PeerKey and in the CSV column names. They must
// match the method field of the peer's file exactly, or the lookup misses and the column stays
// empty.
const char* const kPeerMethods[] = {"DivideFFT", "Convolve"};

struct Options {
    std::string mode, cases_path, peer_path, csv_path;
    unsigned cases_per_family = 300;
    // hardware_concurrency may return 0 when the count is unknown. At least one thread is needed,
    // since measure_all does its measuring in the pool alone and would otherwise return unmeasured
    // rows.
    unsigned threads = std::max(1u, std::thread::hardware_concurrency());
};

void print_usage(std::FILE* out) {
    std::fprintf(out,
                 "usage: tarnwick-accuracy families\n"
                 "       tarnwick-accuracy cases FILE [--cases-per-family N]\n"
                 "       tarnwick-accuracy sweep [--cases-per-family N] [--peer FILE] [--csv FILE] [--threads N]\n"
                 "  families  list the families, tab-separated\n"
                 "  cases     write the cases R's PoissonBinomial can take to FILE\n"
                 "  sweep     measure every case against exact arithmetic; --peer adds the peer's values\n"
                 "            written by bench/r/peer_accuracy.R, --csv writes one row per case\n");
}

std::optional<unsigned> parse_count(const char* text) {
    char* end = nullptr;
    const unsigned long value = std::strtoul(text, &end, 10);
    // Rejects empty text, trailing characters, 0 and anything above a million. strtoul wraps "-1"
    // to the largest unsigned long and returns that same value on overflow, so the upper limit
    // catches both. It also makes the narrowing to unsigned lossless.
    if (end == text || *end != '\0' || value == 0 || value > 1000000) return std::nullopt;
    return static_cast<unsigned>(value);
}

std::optional<Options> parse_options(int argc, char** argv) {
    Options options;
    int i = 1;
    if (i < argc) options.mode = argv[i++];
    // The path of the cases mode is positional and must come before any flag. If it is absent,
    // cases_path stays empty and the mode check below refuses the command line.
    if (options.mode == "cases" && i < argc) options.cases_path = argv[i++];
    if (options.mode == "families") return i == argc ? std::optional<Options>(options) : std::nullopt;
    if (!(options.mode == "sweep" || (options.mode == "cases" && !options.cases_path.empty()))) return std::nullopt;
    // Flags are read in pairs of name and value. A last flag without its value ends the loop with
    // i short of argc, which the check after the loop turns into a usage error. A repeated flag
    // keeps its last value.
    for (; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        const char* value = argv[i + 1];
        if (flag == "--peer" && options.mode == "sweep") {
            options.peer_path = value;
        } else if (flag == "--csv" && options.mode == "sweep") {
            options.csv_path = value;
        } else if (flag == "--cases-per-family" || flag == "--threads") {
            const auto count = parse_count(value);
            if (!count) return std::nullopt;
            (flag == "--threads" ? options.threads : options.cases_per_family) = *count;
        } else {
            return std::nullopt;
        }
    }
    if (i != argc) return std::nullopt;
    return options;
}

std::string join_hex(const std::vector<double>& values) {
    std::string text;
    char item[40];
    for (double v : values) {
        // The %a form writes a double's bits in hexadecimal, so a finite value reads back
        // unchanged. The longest such text, a sign with 13 hex digits and a four-digit exponent,
        // is 24 characters, well inside the buffer with its separator and terminator.
        std::snprintf(item, sizeof item, "%s%a", text.empty() ? "" : " ", v);
        text += item;
    }
    return text;
}

int list_families() {
    std::printf("family\tdescription\tbound\n");
    for (const Family& family : families())
        std::printf("%s\t%s\t%s\n", family.name, family.description,
                    family.probabilities_in_unit_interval ? "proved" : "none");
    return 0;
}

int write_peer_cases(const Options& options) {
    std::FILE* out = std::fopen(options.cases_path.c_str(), "w");
    if (!out) {
        std::fprintf(stderr, "cannot write %s: %s\n", options.cases_path.c_str(), std::strerror(errno));
        return 2;
    }
    std::fprintf(out, "family,index,kind,k,p,values\n");
    for (const Family& family : families()) {
        for (unsigned index = 0; index < options.cases_per_family; ++index) {
            // Drawing depends on family and index alone, so a later sweep regenerates this same
            // case, and those two fields are enough to match the peer's answers to it.
            const Case c = family.draw(index);
            const auto peer = peer_case(c);
            // Cases without a peer form are left out, so the indices in the file can have gaps;
            // the sweep leaves the peer's fields empty for them.
            if (!peer) continue;
            std::string values;
            for (long v : peer->values) values += (values.empty() ? "" : " ") + std::to_string(v);
            // Lists are separated by spaces within a field, which leaves the comma free as the
            // column separator.
            std::fprintf(out, "%s,%u,%s,%ld,%s,%s\n", family.name, index, peer->kind.c_str(), peer->k,
                         join_hex(c.p).c_str(), values.c_str());
        }
    }
    std::fclose(out);
    return 0;
}

using PeerKey = std::tuple<std::string, unsigned, std::string, std::string>;  // family, index, method, tail
using PeerValues = std::map<PeerKey, double>;

// Lines "family,index,method,tail,value", tail "lower" or "upper", with the
// value in %a, as the R script writes them.
std::optional<PeerValues> read_peer_values(const std::string& path) {
    std::ifstream in(path);
    if (!in) return std::nullopt;
    PeerValues values;
    std::string line;
    // The first line is dropped unread, so a file without a header would lose its first value.
    std::getline(in, line);  // header
    while (std::getline(in, line)) {
        std::stringstream fields(line);
        std::string family, index, method, tail, value;
        // The value takes the rest of the line. One line with fewer than five fields, or with
        // nothing after the last comma, rejects the whole file rather than being skipped.
        if (!std::getline(fields, family, ',') || !std::getline(fields, index, ',') ||
            !std::getline(fields, method, ',') || !std::getline(fields, tail, ',') || !std::getline(fields, value))
            return std::nullopt;
        // strtod accepts the hexadecimal form of %a. If a key occurs twice, the later line wins.
        values[{family, static_cast<unsigned>(std::stoul(index)), method, tail}] = std::strtod(value.c_str(), nullptr);
    }
    return values;
}

// For integer weights, P(S > x) as the lower tail of the complementary sum:
// S' = W - S has p'[i] = 1 - p[i], and S > x exactly when S' <= W - floor(x) - 1.
std::optional<double> upper_tail_through_complement(const Case& c) {
    double total = 0;
    for (double v : c.w) {
        // The step from S > x to S >= floor(x) + 1 needs integer sums, so a single fractional
        // weight leaves no answer.
        if (v != std::floor(v)) return std::nullopt;
        total += v;
    }
    std::vector<double> complement;
    for (double q : c.p) complement.push_back(1 - q);
    // With weights {1, 2} and x = 1 the total is 3 and the threshold 3 - 1 - 1 = 1: S > 1 means S
    // is 2 or 3, so S' is 1 or 0. The complements were rounded before this call, so their error is
    // part of what the result shows.
    return subr(c.n, total - std::floor(c.x) - 1, complement.data(), c.w.data());
}

struct Row {
    // Points into the static vector that families() returns by reference, so it stays valid for
    // the whole run and report_bound can match rows by address.
    const Family* family;
    unsigned index;
    Case input;
    Measurement measured;
};

// Every case of every family, measured on `threads` threads; rows in order.
std::vector<Row> measure_all(unsigned cases_per_family, unsigned threads) {
    std::vector<Row> rows;
    for (const Family& family : families()) {
        // All rows are in place before a thread starts. Growing the vector later could move
        // elements while workers write to them.
        for (unsigned index = 0; index < cases_per_family; ++index) rows.push_back({&family, index, family.draw(index), {}});
    }
    // The shared counter hands each index to one worker, so no two threads write the same row and
    // the rows need no lock. Threads take the next case as they finish, which evens out cases of
    // very different cost.
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t i; (i = next++) < rows.size();) rows[i].measured = measure(rows[i].input);
    };
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t) pool.emplace_back(work);
    // The workers hold references to rows and next, so all of them must finish before the function
    // returns.
    for (std::thread& t : pool) t.join();
    return rows;
}

void print_csv_header(std::FILE* out) {
    // The columns must stay in the order in which print_csv_row writes them: the lower tail, the
    // complement route, the upper tail, then the peer's fields. Adding one means changing both
    // functions.
    std::fprintf(out, "family,index,n,x,result,tree,truth,ulps_tree,ulps_truth,relative_error_tree,roundings,"
                      "bound_ulps,bound_proved,within_bound,reclassified_share,complement_relative_error,"
                      "complement_through_lower_tail_relative_error,sf,upper_tree,upper_truth,sf_ulps_tree,"
                      "sf_relative_error_tree,sf_relative_error_truth,sf_roundings,sf_bound_ulps,sf_within_bound");
    for (const char* method : kPeerMethods) std::fprintf(out, ",peer_%s_ulps", method);
    for (const char* method : kPeerMethods) std::fprintf(out, ",peer_%s_upper_relative_error", method);
    std::fprintf(out, "\n");
}

// The peer's value for one tail scored by `score` against `exact`, or an
// empty field where the peer gave none.
template <class Score>
void print_peer_field(std::FILE* out, const PeerValues& peer, const PeerKey& key, const mpq_class& exact, Score score) {
    // Either branch writes the leading comma, so a missing value still takes up its column and
    // later fields do not shift.
    const auto at = peer.find(key);
    if (at == peer.end()) {
        std::fprintf(out, ",");
    } else {
        std::fprintf(out, ",%.6g", score(at->second, exact));
    }
}

void print_csv_row(std::FILE* out, const Row& row, const PeerValues& peer) {
    const Measurement& m = row.measured;
    // Counts reach 2^199 at n = 200, so the division is done in rationals and rounded once when
    // printed. One reclassified path among two leaves gives 0.5.
    const mpq_class share = mpq_class(m.exact.reclassified_leaves) / mpq_class(m.exact.leaves);
    // Doubles under test are printed with %a to keep their bits, exact values as 17-digit
    // approximations. The last field scores 1 - result formed in double: where the lower tail has
    // rounded to 1, that difference is 0 and its relative error against a nonzero truth is 1.
    std::fprintf(out, "%s,%u,%d,%a,%a,%.17g,%.17g,%.6g,%.6g,%.6g,%d,%.6g,%s,%s,%.6g,%.6g", row.family->name, row.index,
                 row.input.n, row.input.x, m.lower.value, m.exact.tree.get_d(), m.exact.truth.get_d(),
                 ulps_from(m.lower.value, m.exact.tree), ulps_from(m.lower.value, m.exact.truth),
                 relative_error(m.lower.value, m.exact.tree), m.lower.roundings, bound_in_ulps(m.lower.roundings),
                 row.family->probabilities_in_unit_interval ? "yes" : "no", m.lower.within_bound ? "yes" : "no",
                 share.get_d(), relative_error(1 - m.lower.value, m.exact.upper_truth));
    const auto complement = upper_tail_through_complement(row.input);
    if (complement) {
        std::fprintf(out, ",%.6g", relative_error(*complement, 1 - m.exact.truth));
    } else {
        std::fprintf(out, ",");
    }
    std::fprintf(out, ",%a,%.17g,%.17g,%.6g,%.6g,%.6g,%d,%.6g,%s", m.upper.value, m.exact.upper_tree.get_d(),
                 m.exact.upper_truth.get_d(), ulps_from(m.upper.value, m.exact.upper_tree),
                 relative_error(m.upper.value, m.exact.upper_tree), relative_error(m.upper.value, m.exact.upper_truth),
                 m.upper.roundings, bound_in_ulps(m.upper.roundings), m.upper.within_bound ? "yes" : "no");
    // The peer is scored against the truth, not the tree, because the tree carries the leaf
    // classes of this recursion's own rounded thresholds. Its lower tail is scored in ulps, its
    // upper tail by relative error.
    for (const char* method : kPeerMethods)
        print_peer_field(out, peer, {row.family->name, row.index, method, "lower"}, m.exact.truth, ulps_from);
    for (const char* method : kPeerMethods)
        print_peer_field(out, peer, {row.family->name, row.index, method, "upper"}, m.exact.upper_truth, relative_error);
    std::fprintf(out, "\n");
}

// How one tail fared over one family's cases.
struct TailTally {
    unsigned beyond_bound = 0;
    double worst_share = 0;  // the largest error as a share of its bound in ulps
};

void tally(TailTally& tally, const TailResult& result, const mpq_class& exact, const Row& row, const char* tail) {
    if (!result.within_bound) {
        ++tally.beyond_bound;
        // Families outside [0, 1] are counted but not printed case by case, since exceeding the
        // bound is expected there.
        if (row.family->probabilities_in_unit_interval)
            std::printf("  %s tail exceeds the bound: %s\n    result %a, exact tree %.17g\n", tail,
                        test::describe(row.input).c_str(), result.value, exact.get_d());
    }
    // With 4 roundings the bound is just over 4 ulps, so an error of 2 ulps gives a share of about
    // 0.5. A NaN result counts as infinitely many ulps and so shows up in the maximum.
    tally.worst_share = std::max(tally.worst_share, ulps_from(result.value, exact) / bound_in_ulps(result.roundings));
}

// One line per family; false if a case with p in [0, 1] exceeds either bound.
bool report_bound(const std::vector<Row>& rows) {
    bool all_within = true;
    for (const Family& family : families()) {
        unsigned cases = 0;
        TailTally lower, upper;
        for (const Row& row : rows) {
            if (row.family != &family) continue;
            ++cases;
            tally(lower, row.measured.lower, row.measured.exact.tree, row, "lower");
            tally(upper, row.measured.upper, row.measured.exact.upper_tree, row, "upper");
        }
        if (family.probabilities_in_unit_interval) {
            std::printf("%-14s %u cases; beyond the bound: %u lower, %u upper; largest error as a share of its bound "
                        "in ulps: %.3g lower, %.3g upper\n",
                        family.name, cases, lower.beyond_bound, upper.beyond_bound, lower.worst_share, upper.worst_share);
            // Just the families with a proved bound can turn the outcome to false; the others are
            // reported for comparison.
            all_within = all_within && lower.beyond_bound == 0 && upper.beyond_bound == 0;
        } else {
            std::printf("%-14s %u cases, no bound (p outside [0, 1]); %u lower and %u upper would exceed it\n",
                        family.name, cases, lower.beyond_bound, upper.beyond_bound);
        }
    }
    return all_within;
}

int sweep(const Options& options) {
    PeerValues peer;
    if (!options.peer_path.empty()) {
        // The peer's file is read before measuring, so an unreadable path ends the run before the
        // expensive part.
        const auto read = read_peer_values(options.peer_path);
        if (!read) {
            std::fprintf(stderr, "cannot read the peer's values from %s\n", options.peer_path.c_str());
            return 2;
        }
        peer = *read;
    }
    const std::vector<Row> rows = measure_all(options.cases_per_family, options.threads);
    if (!options.csv_path.empty()) {
        std::FILE* out = std::fopen(options.csv_path.c_str(), "w");
        if (!out) {
            std::fprintf(stderr, "cannot write %s: %s\n", options.csv_path.c_str(), std::strerror(errno));
            return 2;
        }
        print_csv_header(out);
        // Rows are written before the bound is reported, so a sweep that exceeds it still leaves
        // its CSV for inspection.
        for (const Row& row : rows) print_csv_row(out, row, peer);
        std::fclose(out);
    }
    // Status 1 is kept for an exceeded bound, while file and usage errors return 2, so a calling
    // script can tell the two apart.
    return report_bound(rows) ? 0 : 1;
}

}  // namespace

}  // namespace tarnwick::accuracy

int main(int argc, char** argv) {
    using namespace tarnwick::accuracy;
    const auto options = parse_options(argc, argv);
    if (!options) {
        print_usage(stderr);
        return 2;
    }
    if (options->mode == "families") return list_families();
    // parse_options lets through three modes, so after families and cases what remains is sweep.
    return options->mode == "cases" ? write_peer_cases(*options) : sweep(*options);
}
