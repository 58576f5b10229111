# The peer's values on the accuracy sweep's cases: R's PoissonBinomial, both
# methods and both tails (lower.tail = TRUE, P(S <= k), and FALSE, P(S > k)),
# on every case whose weights it can take (integer multiples of one weight).
# The exact values they are scored against are computed by tarnwick-accuracy,
# which reads the file this script writes.
#
#   tarnwick-accuracy cases cases.csv
#   Rscript bench/r/peer_accuracy.R cases.csv peer.csv
#   tarnwick-accuracy sweep --peer peer.csv --csv accuracy.csv

suppressPackageStartupMessages(library(PoissonBinomial))

methods <- c("DivideFFT", "Convolve")
tails <- c(lower = TRUE, upper = FALSE)  # the value of lower.tail

# Doubles cross the files in C's %a, which R parses exactly for normal
# numbers (it flushes subnormals, which the sweep does not draw): checked by
# printing them back.
parse_doubles <- function(text) {
  fields <- strsplit(text, " ", fixed = TRUE)[[1]]
  values <- as.numeric(fields)
  if (!identical(sprintf("%a", values), fields)) stop("a double did not survive parsing: ", text, call. = FALSE)
  values
}

peer_value <- function(case, method, lower_tail) {
  p <- parse_doubles(case$p)
  if (case$kind == "binomial") return(ppbinom(case$k, p, method = method, lower.tail = lower_tail))
  values <- as.integer(strsplit(case$values, " ", fixed = TRUE)[[1]])
  pgpbinom(case$k, p, val_p = values, val_q = rep(0L, length(p)), method = method, lower.tail = lower_tail)
}

main <- function() {
  args <- commandArgs(trailingOnly = TRUE)
  if (length(args) != 2) stop("usage: Rscript peer_accuracy.R cases.csv peer.csv", call. = FALSE)
  cases <- read.csv(args[1], colClasses = "character")
  cases$k <- as.numeric(cases$k)
  rows <- character(0)
  for (i in seq_len(nrow(cases))) {
    for (method in methods) {
      for (tail in names(tails)) {
        value <- peer_value(cases[i, ], method, tails[[tail]])
        rows <- c(rows, sprintf("%s,%s,%s,%s,%a", cases$family[i], cases$index[i], method, tail, value))
      }
    }
  }
  writeLines(c("family,index,method,tail,value", rows), args[2])
  cat(sprintf("PoissonBinomial %s: %d cases, %d values written to %s\n",
              as.character(packageVersion("PoissonBinomial")), nrow(cases), length(rows), args[2]))
}

main()
