# Host cases whose variables are a distribution (the others are refused, see
# test-arguments.R) at a number x: the library's bits for P(S <= x), and the
# R transcription's for the upper tail.
distribution_cases <- function() {
  path <- Sys.getenv("TARNWICK_HOST_CASES")
  skip_if(path == "", "TARNWICK_HOST_CASES names no cases file (the build's test sets it)")
  cases <- read_host_cases(path)
  Filter(function(case) {
    !is.nan(case$x) && all(is.finite(case$p) & case$p >= 0 & case$p <= 1) && all(is.finite(case$w)) &&
      (length(case$w) == 0 || case$w[1] >= 0)
  }, cases)
}

test_that("the lower tail has the library's bits on every host case", {
  cases <- distribution_cases()
  expect_gt(length(cases), 0)
  got <- vapply(cases, function(case) patterns_of(ptarnwick(case$x, case$p, case$w)), "")
  transcribed <- vapply(cases, function(case) patterns_of(recursion(case$x, case$p, case$w)), "")
  expected <- vapply(cases, `[[`, "", "expected")
  names(got) <- names(transcribed) <- names(expected) <- vapply(cases, `[[`, "", "line")
  expect_identical(got, expected)
  # The transcription is the oracle of the upper tail below.
  expect_identical(transcribed, expected)
})

test_that("the upper tail has the recursion's bits on every host case", {
  cases <- distribution_cases()
  got <- vapply(cases, function(case) patterns_of(ptarnwick(case$x, case$p, case$w, lower.tail = FALSE)), "")
  expected <- vapply(cases, function(case) patterns_of(recursion(case$x, case$p, case$w, lower.tail = FALSE)), "")
  names(got) <- names(expected) <- vapply(cases, `[[`, "", "line")
  expect_identical(got, expected)
})

test_that("both tails have the recursion's bits at every threshold of one call", {
  cases <- list(  # prob, weight (NULL: the default), thresholds
    list(c(0.5, 0.25), c(1, 2), c(-0.1, -0, 0, 0.5, 1, 1.5, 2, 2.5, 3, Inf, -Inf)),
    list(c(0.3, 0.9, 0.05), NULL, c(-1, 0:4)),                       # the Poisson binomial
    list(c(0.7, 0.2, 0.4, 0.6), c(0.5, -2, 1.25, 3), seq(-2.5, 5, by = 0.25)),
    list(rep(0.01, 200), NULL, c(2, 20, 40, 60)),                    # tails to 1e-40 and beyond
    list(numeric(0), numeric(0), c(-1, -0, 0, 1)),                   # no variables: S = 0
    list(c(0.5, 0.25), c(1, 2), numeric(0))
  )
  for (case in cases) {
    weight <- if (is.null(case[[2]])) rep(1, length(case[[1]])) else case[[2]]
    for (lower in c(TRUE, FALSE)) {
      got <- if (is.null(case[[2]])) {
        ptarnwick(case[[3]], case[[1]], lower.tail = lower)
      } else {
        ptarnwick(case[[3]], case[[1]], case[[2]], lower.tail = lower)
      }
      expected <- recursion(case[[3]], case[[1]], weight, lower.tail = lower)
      expect_identical(patterns_of(got), patterns_of(expected))
    }
  }
})

test_that("log.p gives the logarithm of the tail asked for", {
  p <- c(0.5, 0.25)
  w <- c(1, 2)
  q <- c(-1, 0, 2.5, 3)
  for (lower in c(TRUE, FALSE)) {
    expect_identical(patterns_of(ptarnwick(q, p, w, lower.tail = lower, log.p = TRUE)),
                     patterns_of(log(ptarnwick(q, p, w, lower.tail = lower))))
  }
})

test_that("a negative first weight gives the distribution of the weighted sum", {
  p <- c(0.3, 0.6, 0.2, 0.9, 0.45)
  w <- c(-1.5, 2, -0.5, 1, -3)  # halves: every sum of weights is exact
  q <- seq(-5.5, 3.5, by = 0.25)
  for (lower in c(TRUE, FALSE)) {
    got <- ptarnwick(q, p, w, lower.tail = lower)
    expect_equal(got, brute_force(q, p, w, lower.tail = lower), tolerance = 1e-14)
    expect_identical(patterns_of(got), patterns_of(ptarnwick(q, c(0, p), c(0, w), lower.tail = lower)))
  }
})
