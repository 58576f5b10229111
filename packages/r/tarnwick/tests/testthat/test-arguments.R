p <- c(0.5, 0.25)
w <- c(1, 2)

test_that("NA gives NA and NaN gives NaN at its position, in both functions and tails", {
  calls <- list(
    function(x, ...) ptarnwick(x, p, w, ...),
    function(x, ...) qtarnwick(x, p, w, ...)
  )
  for (call in calls) {
    for (lower in c(TRUE, FALSE)) {
      for (log in c(FALSE, TRUE)) {
        got <- expect_warning(call(c(NA, 0, NaN), lower.tail = lower, log.p = log), NA)
        expect_identical(c(is.na(got[1]) && !is.nan(got[1]), is.nan(got[3]), is.na(got[2])),
                         c(TRUE, TRUE, FALSE))
      }
    }
  }
})

test_that("invalid parameters are refused, naming the argument and the first offending index", {
  cases <- list(  # the call, its error message
    list(quote(ptarnwick(1, c(0.5, 0.5), 1)),
         "'prob' (length 2) and 'weight' (length 1) must have the same length"),
    list(quote(ptarnwick(1, c(0.5, NA, NaN))), "'prob' must be finite: prob[2] is NA"),
    list(quote(ptarnwick(1, c(0.5, NaN, NA))), "'prob' must be finite: prob[2] is NaN"),
    list(quote(ptarnwick(1, c(Inf, 0.5))), "'prob' must be finite: prob[1] is Inf"),
    list(quote(ptarnwick(1, c(0.5, 1, -Inf))), "'prob' must be finite: prob[3] is -Inf"),
    list(quote(ptarnwick(1, c(0.5, 1.5, -0.1))), "'prob' must be in [0, 1]: prob[2] is 1.5"),
    list(quote(ptarnwick(1, c(0, -0.1, 1.5))), "'prob' must be in [0, 1]: prob[2] is -0.1"),
    list(quote(ptarnwick(1, 1 + 2^-52)), "'prob' must be in [0, 1]: prob[1] is 1.0000000000000002"),
    list(quote(ptarnwick(1, p, c(1, NA))), "'weight' must be finite: weight[2] is NA"),
    list(quote(ptarnwick(1, p, c(NaN, 1))), "'weight' must be finite: weight[1] is NaN"),
    list(quote(ptarnwick(1, p, c(1, -Inf))), "'weight' must be finite: weight[2] is -Inf"),
    list(quote(qtarnwick(0.5, c(0.5, 2), c(Inf, 1))), "'prob' must be in [0, 1]: prob[2] is 2"),
    list(quote(qtarnwick(0.5, p, c(Inf, 1))), "'weight' must be finite: weight[1] is Inf"),
    list(quote(ptarnwick(1, p, w, lower.tail = NA)), "'lower.tail' must be TRUE or FALSE"),
    list(quote(ptarnwick(1, p, w, lower.tail = "TRUE")), "'lower.tail' must be TRUE or FALSE"),
    list(quote(qtarnwick(0.5, p, w, lower.tail = c(TRUE, FALSE))), "'lower.tail' must be TRUE or FALSE"),
    list(quote(ptarnwick(1, p, w, log.p = 1)), "'log.p' must be TRUE or FALSE"),
    list(quote(qtarnwick(0.5, p, w, log.p = logical(0))), "'log.p' must be TRUE or FALSE"),
    list(quote(ptarnwick("1", p, w)), "'q' must be a numeric vector, not character"),
    list(quote(qtarnwick(factor(1), p, w)), "'p' must be a numeric vector, not factor"),
    list(quote(ptarnwick(1, c(TRUE, FALSE), w)), "'prob' must be a numeric vector, not logical"),
    list(quote(ptarnwick(1, NULL, numeric(0))), "'prob' must be a numeric vector, not NULL"),
    list(quote(qtarnwick(0.5, p, c(1, 2i))), "'weight' must be a numeric vector, not complex")
  )
  for (case in cases) {
    error <- expect_error(eval(case[[1]]), case[[2]], fixed = TRUE)
    expect_identical(conditionCall(error), case[[1]])
  }
})

test_that("names and dim are kept as pbinom and qbinom keep them", {
  thresholds <- list(
    c(a = 0, b = 1, c = 2),
    matrix(0:3, 2, dimnames = list(c("r1", "r2"), c("c1", "c2"))),
    array(c(0, 1, 2, 3, 0, 1), c(1, 3, 2)),
    structure(c(0, 1), names = c("x", "y"), dim = 2L)
  )
  for (q in thresholds) {
    expect_identical(attributes(ptarnwick(q, c(0.5, 0.5, 0.5), lower.tail = FALSE, log.p = TRUE)),
                     attributes(pbinom(q, 3, 0.5, lower.tail = FALSE, log.p = TRUE)))
    level <- q / 4
    expect_identical(attributes(qtarnwick(level, c(0.5, 0.5, 0.5))), attributes(qbinom(level, 3, 0.5)))
  }
})
