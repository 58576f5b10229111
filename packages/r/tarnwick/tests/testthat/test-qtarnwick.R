# The quantiles against their definition: the condition holds at the answer
# and fails at the double just below it. lower.tail: P(S <= x) >= level, or
# P(S <= x) > 0 for level 0; upper: P(S > x) <= level, or P(S > x) < 1 for
# level 1.
holds <- function(x, level, prob, weight, lower) {
  tail <- ptarnwick(x, prob, weight, lower.tail = lower)
  if (lower) {
    if (level == 0) tail > 0 else tail >= level
  } else {
    if (level == 1) tail < 1 else tail <= level
  }
}

test_that("each quantile is the least double where its tail condition holds", {
  cases <- list(  # prob, weight, levels
    list(c(0.5, 0.25), c(1, 2), c(0, 0.1, 0.375, 0.5, 0.625, 0.75, 0.875, 0.9, 1)),
    list(c(0.7, 0.2, 0.4, 0.6), c(0.1, 0.2, 0.3, 1e-3), c(0, 1e-3, 0.25, 0.5, 0.99, 1)),
    list(c(0.3, 0.6, 0.2, 0.9), c(-1.5, 2, -0.5, 1), c(0, 0.01, 0.3, 0.7, 1)),  # negative first weight
    list(rep(0.01, 200), rep(1, 200), c(1e-40, 1e-20, 0.5))
  )
  for (case in cases) {
    prob <- case[[1]]
    weight <- case[[2]]
    for (lower in c(TRUE, FALSE)) {
      x <- qtarnwick(case[[3]], prob, weight, lower.tail = lower)
      for (i in seq_along(x)) {
        level <- case[[3]][i]
        info <- sprintf("level %a, lower.tail %s, x %a", level, lower, x[i])
        expect_true(holds(x[i], level, prob, weight, lower), info = info)
        expect_false(holds(double_below(x[i]), level, prob, weight, lower), info = info)
      }
    }
  }
})

test_that("log.p takes the level as its logarithm", {
  p <- c(0.5, 0.25)
  w <- c(1, 2)
  levels <- c(-Inf, log(0.3), log(0.375), 0)
  for (lower in c(TRUE, FALSE)) {
    expect_identical(qtarnwick(levels, p, w, lower.tail = lower, log.p = TRUE),
                     qtarnwick(exp(levels), p, w, lower.tail = lower))
  }
})

test_that("a level outside [0, 1] gives NaN with a warning, as qbinom does", {
  for (lower in c(TRUE, FALSE)) {
    expect_warning(x <- qtarnwick(c(-0.5, 0.5, 1.5), c(0.5, 0.25), c(1, 2), lower.tail = lower),
                   "NaNs produced", fixed = TRUE)
    expect_identical(is.nan(x), c(TRUE, FALSE, TRUE))
  }
  expect_warning(qtarnwick(log(0.5), 0.5, log.p = TRUE), NA)
  expect_warning(qtarnwick(0.5, 0.5, log.p = TRUE), "NaNs produced", fixed = TRUE)  # the level exp(0.5)
})
