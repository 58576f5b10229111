# Tarnwick from R, through .C. Copy this file, then:
#
#   source("tarnwick.R")
#   tarnwick_load("path/to/libTarnwick.so")
#   tarnwick_cdf(c(0, 1, 2.5, NaN), p = c(0.5, 0.25), w = c(1, 2))
#   # 0.375 0.750 0.875 0.500
#
# Run as a script it does the same and shows the pitfall below:
#   Rscript tarnwick.R path/to/libTarnwick.so
#
# Why cdf and not subr. .C passes every argument as the address of a copy of
# an R vector, ignores the C function's return value, and returns the list of
# those copies. cdf takes everything by address and stores the result at
# *out, which is .C's own convention. subr takes n and x by value and returns
# the result: .C("subr", ...) would hand it two addresses in place of an int
# and a double, and throw the result away: R 4.2 on amd64 dies of a
# segfault. No argument to .C can change that.
#
# Why as.integer(n). An R number is a double, and .C passes a double vector
# as double *, whatever the C side expects. cdf reads the first four bytes of
# the double 2, 0x4000000000000000, as its int count: on a little-endian
# machine that is the low half, 0. The library then evaluates the empty sum
# and returns 1 for every x >= 0, with no error:
#   .C("cdf", n = 2, x = 2.5, p = c(0.5, 0.25), w = c(1, 2), out = double(1))$out
#   # 1, where n = 2L gives 0.875
#
# Why NAOK = TRUE. By default .C refuses any argument holding NA, NaN or an
# infinity ("NA/NaN/Inf in foreign function call"). The library defines a
# result for each (a NaN threshold, infinite weights, NaN probabilities), so
# tarnwick_cdf passes them on.
#
# NaN bits. readBin, writeBin and .C copy doubles byte for byte, so NaN
# payloads and signalling NaNs reach the library and its results reach R
# unchanged (on amd64 with R 4.2; tests/hosts/r_cases.R checks every case).
# R tells NA from NaN by the bits alone: NA is the NaN whose low 32 bits are
# 1954, 0x7ff00000000007a2. The library returns NaN operands quieted, so an NA
# input comes back as 0x7ff80000000007a2, still NA to is.na and not NaN to
# is.nan. Every other NaN is NaN to R, including the library's default NaN
# 0xfff8000000000000 for 0 * Inf (R's own NaN is 0x7ff8000000000000).

.tarnwick <- new.env()

# Loads the library by path and remembers it, so that the lookups of "cdf"
# go to this library and no other that happens to export the name.
tarnwick_load <- function(path) {
  .tarnwick$library <- dyn.load(path)[["name"]]
  invisible(.tarnwick$library)
}

# P(S <= t) for every threshold t in x, where S = sum(w * B) with
# B[i] ~ Bernoulli(p[i]). The library reads length(p) values from each of p
# and w, so the lengths must agree.
tarnwick_cdf <- function(x, p, w) {
  if (is.null(.tarnwick$library)) stop("call tarnwick_load(path) first", call. = FALSE)
  p <- as.double(p)
  w <- as.double(w)
  if (length(p) != length(w)) stop("p and w must have the same length", call. = FALSE)
  n <- as.integer(length(p))
  vapply(as.double(x), function(t) {
    .C("cdf", n = n, x = t, p = p, w = w, out = double(1),
       NAOK = TRUE, PACKAGE = .tarnwick$library)$out
  }, double(1))
}

if (sys.nframe() == 0L) {
  arguments <- commandArgs(trailingOnly = TRUE)
  if (length(arguments) != 1) stop("usage: Rscript tarnwick.R path/to/libTarnwick.so", call. = FALSE)
  tarnwick_load(arguments[1])
  p <- c(0.5, 0.25)
  w <- c(1, 2)
  cat("P(S <= x) for x = 0, 1, 2.5, NaN:", tarnwick_cdf(c(0, 1, 2.5, NaN), p, w), "\n")
  wrong <- .C("cdf", n = 2, x = 2.5, p = p, w = w, out = double(1),
              PACKAGE = .tarnwick$library)$out
  cat("P(S <= 2.5) with n passed as the double 2:", wrong, "(the library read n = 0)\n")
}
