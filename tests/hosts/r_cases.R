# Every host case through the example's tarnwick_cdf: the bits R gets back
# must be the ones subr returned.
#
#   Rscript r_cases.R examples/r/tarnwick.R path/to/libTarnwick.so cases.txt
#
# Patterns are compared as text, 16 hex digits each, so NA, NaN payloads and
# the sign of zero all count. A signalling NaN quieted on its way into the
# library would not show in any result (the library quiets every NaN it
# returns), so the copies .C hands back are checked against the inputs too.

arguments <- commandArgs(trailingOnly = TRUE)
if (length(arguments) != 3) stop("usage: Rscript r_cases.R tarnwick.R library cases", call. = FALSE)
source(arguments[1])
library_name <- tarnwick_load(arguments[2])

doubles_from_patterns <- function(patterns) {
  digits <- paste(patterns, collapse = "")
  starts <- seq(1, nchar(digits), by = 2)
  bytes <- as.raw(strtoi(substring(digits, starts, starts + 1), 16L))
  readBin(bytes, "double", n = length(patterns), size = 8, endian = "big")
}

patterns_of <- function(values) {
  bytes <- writeBin(values, raw(), size = 8, endian = "big")
  apply(matrix(sprintf("%02x", as.integer(bytes)), nrow = 8), 2, paste, collapse = "")
}

fail <- function(line, what, got, expected) {
  cat("mismatch in ", what, "\n case: ", line, "\n got:      ", paste(got, collapse = " "),
      "\n expected: ", paste(expected, collapse = " "), "\n", sep = "")
  quit(status = 1)
}

check_case <- function(line) {
  fields <- strsplit(line, " ", fixed = TRUE)[[1]]
  n <- as.integer(fields[1])
  patterns <- tolower(fields[-1])
  values <- doubles_from_patterns(patterns)
  if (!identical(patterns_of(values), patterns)) fail(line, "readBin", patterns_of(values), patterns)
  x <- values[1]
  p <- values[seq_len(n) + 1]
  w <- values[seq_len(n) + 1 + n]
  expected <- patterns[length(patterns)]

  got <- patterns_of(tarnwick_cdf(x, p, w))
  if (got != expected) fail(line, "tarnwick_cdf", got, expected)

  copies <- .C("cdf", n = n, x = x, p = p, w = w, out = double(1), NAOK = TRUE, PACKAGE = library_name)
  passed <- patterns_of(c(copies$x, copies$p, copies$w))
  if (!identical(passed, patterns[-length(patterns)])) fail(line, "the arguments .C passed", passed, patterns[-length(patterns)])
}

# Unequal lengths would have the library read past the end of w.
refused <- tryCatch({ tarnwick_cdf(0, c(0.5, 0.5), 1); FALSE }, error = function(e) TRUE)
if (!refused) stop("tarnwick_cdf accepted p and w of different lengths", call. = FALSE)

lines <- readLines(arguments[3])
if (length(lines) == 0) stop("no cases in ", arguments[3], call. = FALSE)
for (line in lines) check_case(line)
cat(length(lines), "cases: tarnwick_cdf reproduces every expected pattern\n")
