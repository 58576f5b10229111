p <- c(0.5, 0.25)
w <- c(1, 2)

test_that("one call answers every threshold, integers taken as the numbers they are", {
  expected <- patterns_of(c(0, 0.375, 0.375, 0.75, 0.75, 0.875, 0.875, 1))
  q <- c(-0.1, 0, 0.5, 1, 1.5, 2, 2.5, 3)
  expect_identical(patterns_of(ptarnwick(q, p, w)), expected)
  expect_identical(patterns_of(ptarnwick(c(-1L, 0L, 1L, 2L, 3L), p, 1:2)),
                   patterns_of(c(0, 0.375, 0.75, 0.875, 1)))
  expect_identical(ptarnwick(numeric(0), p, w), numeric(0))
})

test_that("every host case has the library's bits", {
  path <- Sys.getenv("TARNWICK_HOST_CASES")
  skip_if(path == "", "TARNWICK_HOST_CASES names no cases file (the build's test sets it)")
  cases <- read_host_cases(path)
  expect_gt(length(cases), 0)
  got <- vapply(cases, function(case) patterns_of(ptarnwick(case$x, case$p, case$w)), "")
  expected <- vapply(cases, `[[`, "", "expected")
  names(got) <- names(expected) <- vapply(cases, `[[`, "", "line")
  expect_identical(got, expected)
})

test_that("NA, NaN and infinities reach the library as they are", {
  cases <- list(  # q, prob, weight, the result's pattern
    list(NaN, p, w, "3fe0000000000000"),              # every leaf 1 - prob[1]
    list(NA_real_, p, w, "3fe0000000000000"),
    list(2.5, c(NA, 0.25), w, "7ff80000000007a2"),    # NA, quieted: still NA
    list(2.5, p, c(1, Inf), "3fe8000000000000"),      # 2.5 - Inf < 0: present is 0
    list(Inf, p, w, "3ff0000000000000"),
    list(-Inf, p, w, "0000000000000000")
  )
  for (case in cases) {
    expect_identical(patterns_of(ptarnwick(case[[1]], case[[2]], case[[3]])), case[[4]])
  }
  na_result <- ptarnwick(2.5, c(NA, 0.25), w)
  expect_true(is.na(na_result) && !is.nan(na_result))
})

test_that("no variables is the empty sum S = 0", {
  expect_identical(patterns_of(ptarnwick(c(-1, -0, 0, 1), numeric(0), numeric(0))),
                   patterns_of(c(0, 1, 1, 1)))
  expect_true(is.nan(ptarnwick(NaN, numeric(0), integer(0))))
})

test_that("arguments that .C would silently convert or misread are refused", {
  cases <- list(  # the call, its error message
    list(quote(ptarnwick(1, c(0.5, 0.5), 1)),
         "'prob' (length 2) and 'weight' (length 1) must have the same length"),
    list(quote(ptarnwick("1", p, w)), "'q' must be a numeric vector, not character"),
    list(quote(ptarnwick(factor(1), p, w)), "'q' must be a numeric vector, not factor"),
    list(quote(ptarnwick(1, c(TRUE, FALSE), w)), "'prob' must be a numeric vector, not logical"),
    list(quote(ptarnwick(1, NULL, numeric(0))), "'prob' must be a numeric vector, not NULL"),
    list(quote(ptarnwick(1, p, c(1, 2i))), "'weight' must be a numeric vector, not complex")
  )
  for (case in cases) {
    error <- expect_error(eval(case[[1]]), case[[2]], fixed = TRUE)
    expect_identical(conditionCall(error), case[[1]])
  }
})
