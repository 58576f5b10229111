# The library's recursion transcribed into R, whose arithmetic rounds every
# product and sum on its own in binary64, as the recursion prescribes: the
# last variable absent (threshold x) and present (x - w[n]), combined as
# (1 - p[n]) * A + p[n] * B. The upper tail has the complemented leaves.
#
# It runs level by level, over the distinct thresholds each level is asked
# at: the same tree, with each distinct (count, threshold) evaluated once, so
# that integer weights reach hundreds of variables. Thresholds are told
# apart by ==, which merges -0 with 0: no comparison in the tree, and no
# difference with a non-zero weight, tells them apart either.
recursion <- function(x, p, w, lower.tail = TRUE) {
  n <- length(p)
  if (n == 0) return(as.double(if (lower.tail) x >= 0 else x < 0))
  asked <- vector("list", n)
  asked[[n]] <- unique(x)
  for (k in rev(seq_len(n - 1))) asked[[k]] <- unique(c(asked[[k + 1]], asked[[k + 1]] - w[k + 1]))
  t <- asked[[1]]
  value <- if (lower.tail) {
    ifelse(t < 0, 0, ifelse(t >= w[1], 1, 1 - p[1]))
  } else {
    ifelse(t < 0, 1, ifelse(t >= w[1], 0, p[1]))
  }
  for (k in seq_len(n)[-1]) {
    absent <- value[match(asked[[k]], asked[[k - 1]])]
    present <- value[match(asked[[k]] - w[k], asked[[k - 1]])]
    value <- (1 - p[k]) * absent + p[k] * present
  }
  value[match(x, asked[[n]])]
}

# P(S <= x) or P(S > x) summed over all 2^n outcomes of the variables.
brute_force <- function(x, p, w, lower.tail = TRUE) {
  outcomes <- as.matrix(expand.grid(rep(list(0:1), length(p))))
  chance <- apply(outcomes, 1, function(b) prod(ifelse(b == 1, p, 1 - p)))
  sums <- drop(outcomes %*% w)
  vapply(x, function(t) sum(chance[if (lower.tail) sums <= t else sums > t]), 0)
}
