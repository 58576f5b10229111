#!/usr/bin/env bash
# Builds the benchmark harness and the accuracy sweep, runs them and R's
# PoissonBinomial, and writes docs/accuracy.md and docs/performance.md with
# their plots and the data behind them (docs/data/). No network is needed.
#
#   bench/make_reports.sh [BUILD_DIR]        (default: build/bench, as the preset bench)
#
# Needs, from Debian: cmake g++ libgmp-dev r-base-core r-cran-poissonbinomial.
# Takes some 20 minutes: timing the literal recursion, the calls of the
# bounded scenarios that wait out their budget on the engine of the day,
# and R's Convolve at 10^6 variables; the timings are only as quiet as the
# machine. TARNWICK_REFERENCE_BUDGET (seconds, default 20) caps the literal
# recursion's time per count and the memoised reference's per call.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build/bench}")
docs=$root/docs
data=$docs/data
scratch=$build/reports  # the inputs handed to R and its raw answers: large, not kept in docs

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTARNWICK_BUILD_BENCHMARKS=ON -DTARNWICK_BUILD_TESTS=OFF
cmake --build "$build" --parallel --target tarnwick-bench tarnwick-accuracy
[ -x "$build/bin/tarnwick-accuracy" ] || { echo "tarnwick-accuracy was not built: is libgmp-dev installed?" >&2; exit 1; }
mkdir -p "$data" "$scratch"

echo "::: accuracy: exact values, Tarnwick and PoissonBinomial"
"$build/bin/tarnwick-accuracy" families > "$data/families.tsv"
"$build/bin/tarnwick-accuracy" cases "$scratch/cases.csv"
Rscript "$root/bench/r/peer_accuracy.R" "$scratch/cases.csv" "$scratch/peer.csv"
"$build/bin/tarnwick-accuracy" sweep --peer "$scratch/peer.csv" --csv "$data/accuracy.csv"

echo "::: speed: the literal recursion against Tarnwick"
"$build/bin/tarnwick-bench" --reference-budget "${TARNWICK_REFERENCE_BUDGET:-20}" --csv "$data/bench.csv" |
    tee "$data/bench.txt"

echo "::: speed: PoissonBinomial against Tarnwick, from one R process"
Rscript "$root/bench/r/compare_poissonbinomial.R" "$build/lib/libTarnwick.so" --csv "$data/peer-timing.csv" |
    tee "$data/peer-timing.txt"

Rscript "$root/bench/r/write_reports.R" "$data" "$docs"
