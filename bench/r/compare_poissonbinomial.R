# Tarnwick against the PoissonBinomial package, timed and compared in one R
# process, the way an R user would call either.
#
#   Rscript bench/r/compare_poissonbinomial.R path/to/libTarnwick.so [--csv FILE]
#
# Tarnwick returns the recursion's bits; the package goes through FFT or
# convolution, so its values differ in the last bits. The relative difference
# reported is |package - tarnwick| / |tarnwick| at the scenario's threshold,
# and the same distance counted in units in the last place: a difference
# between the two, not an error. bench/accuracy scores both against exact
# arithmetic (bench/make_reports.sh).

suppressPackageStartupMessages(library(PoissonBinomial))

usage <- "usage: Rscript compare_poissonbinomial.R path/to/libTarnwick.so [--csv FILE]"

parse_arguments <- function(args) {
  csv <- NULL
  at <- match("--csv", args)
  if (!is.na(at)) {
    if (at == length(args)) stop(usage, call. = FALSE)
    csv <- args[at + 1]
    args <- args[-c(at, at + 1)]
  }
  if (length(args) != 1) stop(usage, call. = FALSE)
  list(library = args[1], csv = csv)
}

# ---- Tarnwick through .C -----------------------------------------------------

load_tarnwick <- function(path) {
  if (!file.exists(path)) stop("no such library: ", path, call. = FALSE)
  library_name <- dyn.load(path)[["name"]]
  # n goes in as an integer: .C hands a double over as a double, which the
  # library would read as a garbage count.
  function(x, p, w) {
    .C("cdf", n = as.integer(length(p)), x = as.double(x), p = as.double(p),
       w = as.double(w), out = double(1), PACKAGE = library_name)$out
  }
}

# ---- Scenarios -----------------------------------------------------------------

# Each scenario draws from its own seed, so adding or reordering scenarios
# leaves the inputs of the others unchanged. The generator kinds are named
# because R's default sampling changed across versions.
seeded <- function(family, n) {
  RNGkind("Mersenne-Twister", "Inversion", "Rejection")
  set.seed(1000 * family + n)
}

binomial_inputs <- function(n) {
  seeded(1, n)
  p <- runif(n)
  list(p = p, w = rep(1, n), x = floor(sum(p)))
}

lattice_inputs <- function(n) {
  seeded(2, n)
  p <- runif(n)
  w <- as.double(sample.int(5, n, replace = TRUE))
  list(p = p, w = w, x = floor(sum(p * w)))
}

# The Poisson binomial with a third of the variables never present and a
# third always, at random places.
zeros_and_ones_inputs <- function(n) {
  seeded(3, n)
  p <- runif(n)
  third <- n %/% 3
  places <- sample.int(n)
  p[places[seq_len(third)]] <- 0
  p[places[third + seq_len(third)]] <- 1
  list(p = p, w = rep(1, n), x = floor(sum(p)))
}

# Weights 1 or 1.3 in random order, x half-way between two tenths near the
# mean (every sum of the weights is a tenth, so no rounding moves a leaf).
# The package takes integer values only (it rounds others, with a warning),
# so it is given the same distribution in tenths: val_p = 10 w, and
# S <= x exactly when 10 S <= floor(10 x).
one_or_one_point_three_inputs <- function(n) {
  seeded(4, n)
  p <- runif(n)
  w <- ifelse(runif(n) < 0.5, 1, 1.3)
  list(p = p, w = w, x = (floor(10 * sum(p * w)) + 0.5) / 10, scale = 10)
}

# All weights 1 is the Poisson binomial distribution; integer weights with 0
# when absent is the generalized one with val_p = w, val_q = 0.
package_for_binomial <- function(method) {
  function(inputs) ppbinom(inputs$x, inputs$p, method = method)
}

package_for_lattice <- function(method) {
  function(inputs) {
    scale <- if (is.null(inputs$scale)) 1 else inputs$scale
    pgpbinom(floor(scale * inputs$x), inputs$p, val_p = round(scale * inputs$w), val_q = rep(0, length(inputs$p)),
             method = method)
  }
}

counts <- c(10, 20, 50, 100, 200, 500, 1000)
scenarios <- list(
  list(name = "binomial", counts = c(counts, 5000, 10000, 100000), draw = binomial_inputs,
       package = package_for_binomial),
  list(name = "lattice", counts = counts, draw = lattice_inputs, package = package_for_lattice),
  list(name = "zeros-and-ones", counts = c(100000, 1000000), draw = zeros_and_ones_inputs,
       package = package_for_binomial),
  list(name = "one-or-1.3", counts = 200, draw = one_or_one_point_three_inputs, package = package_for_lattice)
)
methods <- c("DivideFFT", "Convolve")

# ---- Timing --------------------------------------------------------------------

now <- function() as.numeric(Sys.time())

seconds_for_batch <- function(evaluate, reps) {
  start <- now()
  for (i in seq_len(reps)) evaluate()
  now() - start
}

# Seconds per call: the batch is doubled until it lasts a tenth of the budget
# (well above the clock's resolution), then batches run until the budget is
# spent and at least `batches` of them are in; the median batch discards the
# odd one slowed by the garbage collector or the scheduler. A first call
# longer than `single` seconds is the time itself: its noise is small beside
# it, and repeating it would take minutes.
seconds_per_call <- function(evaluate, budget = 0.2, batches = 5, single = 5) {
  first <- seconds_for_batch(evaluate, 1)
  if (first > single) return(first)
  reps <- 1
  while ((elapsed <- seconds_for_batch(evaluate, reps)) < budget / 10) reps <- 2 * reps
  per_call <- elapsed / reps
  total <- elapsed
  while (length(per_call) < batches || total < budget) {
    elapsed <- seconds_for_batch(evaluate, reps)
    per_call <- c(per_call, elapsed / reps)
    total <- total + elapsed
  }
  median(per_call)
}

relative_difference <- function(value, exact) {
  if (is.na(exact)) return(NA_real_)
  if (value == exact) return(0)
  abs(value - exact) / abs(exact)
}

# The distance in units in the last place of the exact value (a normal double).
ulps_apart <- function(value, exact) {
  abs(value - exact) / 2^(floor(log2(abs(exact))) - 52)
}

# ---- Run -----------------------------------------------------------------------

# Seconds the library's first call on a scenario may take. A call into C
# cannot be interrupted, and on some inputs (weights 1 or 1.3) an engine
# may not return for hours, so the first call runs in a forked child that
# is killed when it overruns; the package is timed either way.
tarnwick_budget <- 30

returns_within <- function(evaluate, budget) {
  job <- parallel::mcparallel(evaluate(), silent = TRUE)
  answer <- parallel::mccollect(job, wait = FALSE, timeout = budget)
  if (!is.null(answer) && !is.null(answer[[1]])) return(TRUE)
  tools::pskill(job$pid, tools::SIGKILL)
  suppressWarnings(parallel::mccollect(job, wait = TRUE))  # reaps the child
  FALSE
}

measure_scenario <- function(scenario, n, tarnwick) {
  inputs <- scenario$draw(n)
  call_tarnwick <- function() tarnwick(inputs$x, inputs$p, inputs$w)
  returned <- returns_within(call_tarnwick, tarnwick_budget)
  exact <- if (returned) call_tarnwick() else NA_real_
  tarnwick_seconds <- if (returned) seconds_per_call(call_tarnwick) else NA_real_
  rows <- lapply(methods, function(method) {
    package <- scenario$package(method)
    value <- package(inputs)
    package_seconds <- seconds_per_call(function() package(inputs))
    data.frame(scenario = scenario$name, n = n, x = inputs$x, method = method,
               tarnwick_s = tarnwick_seconds, package_s = package_seconds,
               ratio = package_seconds / tarnwick_seconds,
               tarnwick = exact, package = value,
               rel_diff = relative_difference(value, exact),
               ulps = ulps_apart(value, exact))
  })
  do.call(rbind, rows)
}

print_rows <- function(rows) {
  shown <- data.frame(
    scenario = rows$scenario, n = format(rows$n, scientific = FALSE), x = rows$x, method = rows$method,
    tarnwick = ifelse(is.na(rows$tarnwick_s), sprintf("> %g s", tarnwick_budget), sprintf("%.3g s", rows$tarnwick_s)),
    package = sprintf("%.3g s", rows$package_s),
    "package/tarnwick" = sprintf("%.3g", rows$ratio),
    "P(S<=x)" = sprintf("%.17g", rows$tarnwick),
    rel_diff = sprintf("%.2e", rows$rel_diff), ulps = rows$ulps,
    check.names = FALSE)
  options(width = 200)
  print(shown, row.names = FALSE, right = TRUE)
}

main <- function() {
  arguments <- parse_arguments(commandArgs(trailingOnly = TRUE))
  tarnwick <- load_tarnwick(arguments$library)
  cat(sprintf("%s, PoissonBinomial %s, %s\n", R.version.string,
              as.character(packageVersion("PoissonBinomial")), normalizePath(arguments$library)))
  rows <- list()
  for (scenario in scenarios) {
    for (n in scenario$counts) rows[[length(rows) + 1]] <- measure_scenario(scenario, n, tarnwick)
  }
  rows <- do.call(rbind, rows)
  print_rows(rows)
  if (!is.null(arguments$csv)) {
    # write.csv keeps 15 digits; 17 round-trip every double.
    doubles <- vapply(rows, is.double, logical(1))
    rows[doubles] <- lapply(rows[doubles], function(column) sprintf("%.17g", column))
    write.csv(rows, arguments$csv, row.names = FALSE, quote = FALSE)
    cat("rows written to", arguments$csv, "\n")
  }
}

main()
