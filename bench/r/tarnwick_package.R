# The R package tarnwick against PoissonBinomial, side by side in one R
# session, called as an R user calls either:
#
#   Rscript bench/r/tarnwick_package.R [REPETITIONS [N...]]
#
# with the package installed (README, "R") and PoissonBinomial and gmp from
# Debian (r-cran-poissonbinomial, r-cran-gmp).
#
# 1. The whole distribution, ptarnwick(0:n, p) against
#    ppbinom(NULL, p, method = "DivideFFT"), p ~ U(0, 1) seeded, for each n
#    (default 10^3, 10^4, 10^5), REPETITIONS times (default 5), the two
#    calls one after the other in each repetition: the median time of each,
#    the fastest and slowest, and the spread of the ratio across repetitions.
# 2. The upper tail P(S > 40) for 200 variables of probability 0.01, near
#    1e-40: ptarnwick(lower.tail = FALSE), ppbinom(lower.tail = FALSE) and
#    1 - ptarnwick() against the exact value, a sum of rationals (the double
#    0.01 is a dyadic rational, so the binomial terms are exact in gmp).

suppressPackageStartupMessages({
  library(tarnwick)
  library(PoissonBinomial)
  library(gmp)
})

arguments <- commandArgs(trailingOnly = TRUE)
repetitions <- if (length(arguments) >= 1) as.integer(arguments[1]) else 5L
counts <- if (length(arguments) >= 2) as.numeric(arguments[-1]) else c(1e3, 1e4, 1e5)

# Seconds per call of run(): repeated until 0.2 s have passed, since the
# clock counts milliseconds.
seconds <- function(run) {
  calls <- 0
  start <- proc.time()[["elapsed"]]
  repeat {
    run()
    calls <- calls + 1
    spent <- proc.time()[["elapsed"]] - start
    if (spent >= 0.2) return(spent / calls)
  }
}

shown <- function(t) {
  if (t < 1e-3) sprintf("%.0f µs", t * 1e6) else if (t < 1) sprintf("%.1f ms", t * 1e3) else sprintf("%.2f s", t)
}

whole_distribution <- function(n) {
  RNGkind("Mersenne-Twister", "Inversion", "Rejection")
  set.seed(n)
  p <- runif(n)
  a <- b <- NULL  # the last values, for their difference
  times <- t(vapply(seq_len(repetitions), function(r) {
    c(tarnwick = seconds(function() a <<- ptarnwick(0:n, p)),
      divide_fft = seconds(function() b <<- ppbinom(NULL, p, method = "DivideFFT")))
  }, c(tarnwick = 0, divide_fft = 0)))
  ratio <- times[, "tarnwick"] / times[, "divide_fft"]
  sprintf("| %.0f | %s (%s–%s) | %s (%s–%s) | %.2f (%.2f–%.2f) | %.1e |", n,
          shown(median(times[, 1])), shown(min(times[, 1])), shown(max(times[, 1])),
          shown(median(times[, 2])), shown(min(times[, 2])), shown(max(times[, 2])),
          median(ratio), min(ratio), max(ratio), max(abs(a - b)))
}

cat(sprintf("R %s, PoissonBinomial %s, %d repetitions\n\n", getRversion(), packageVersion("PoissonBinomial"),
            repetitions))
cat("| n | ptarnwick(0:n, p): median (range) | ppbinom(NULL, p, \"DivideFFT\") | ratio (range) | max |difference| |\n")
cat("|---|---|---|---|---|\n")
for (n in counts) cat(whole_distribution(n), "\n", sep = "")

# The exact P(S > k) for n variables of probability p: the binomial terms
# above k, in rationals.
exact_upper_tail <- function(k, n, p) {
  q <- as.bigq(p)
  j <- (k + 1):n
  sum(chooseZ(n, j) * q^j * (1 - q)^(n - j))
}

ulps_from <- function(value, exact) {
  ulp <- 2^(floor(log2(as.double(exact))) - 52)
  as.double((as.bigq(value) - exact) / as.bigq(ulp))
}

tail_row <- function(name, value, exact, time) {
  relative <- abs(as.double((as.bigq(value) - exact) / exact))
  ulps <- if (relative < 1) sprintf("%.1f", ulps_from(value, exact)) else "–"
  sprintf("| %s | %.17g | %.2e | %s | %s |", name, value, relative, ulps, time)
}

k <- 40
n <- 200
p <- rep(0.01, n)
exact <- exact_upper_tail(k, n, 0.01)
cat(sprintf("\nP(S > %d), %d variables of probability 0.01: exact %.17g\n\n", k, n, as.double(exact)))
cat("| computed as | value | relative error | ulps | time |\n|---|---|---|---|---|\n")
cat(tail_row("ptarnwick(40, p, lower.tail = FALSE)", ptarnwick(k, p, lower.tail = FALSE), exact,
             shown(median(replicate(repetitions, seconds(function() ptarnwick(k, p, lower.tail = FALSE)))))), "\n")
cat(tail_row("ppbinom(40, p, lower.tail = FALSE)", ppbinom(k, p, lower.tail = FALSE), exact,
             shown(median(replicate(repetitions, seconds(function() ppbinom(k, p, lower.tail = FALSE)))))), "\n")
cat(tail_row("pbinom(40, 200, 0.01, lower.tail = FALSE)", pbinom(k, n, 0.01, lower.tail = FALSE), exact,
             shown(median(replicate(repetitions, seconds(function() pbinom(k, n, 0.01, lower.tail = FALSE)))))), "\n")
cat(tail_row("1 - ptarnwick(40, p)", 1 - ptarnwick(k, p), exact, "–"), "\n")
