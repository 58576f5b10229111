# The distribution of S = sum(weight * B), B[i] ~ Bernoulli(prob[i])
# independent, through the Tarnwick library's companion module: one library
# call per vector (man/ptarnwick.Rd).

ptarnwick <- function(q, prob, weight = rep(1, length(prob)), lower.tail = TRUE, log.p = FALSE) {
  problem <- argument_problem("q", q, prob, weight, lower.tail, log.p)
  if (!is.null(problem)) stop(problem)
  variables <- as_distribution(prob, weight)
  tail <- .Call(C_tail_probability, as.double(q), variables$prob, variables$weight, lower.tail)
  if (log.p) tail <- log(tail)
  attributes(tail) <- attributes(q)
  tail
}

qtarnwick <- function(p, prob, weight = rep(1, length(prob)), lower.tail = TRUE, log.p = FALSE) {
  problem <- argument_problem("p", p, prob, weight, lower.tail, log.p)
  if (!is.null(problem)) stop(problem)
  variables <- as_distribution(prob, weight)
  level <- if (log.p) exp(p) else as.double(p)
  x <- .Call(C_quantile, level, variables$prob, variables$weight, lower.tail)
  # The variables being a distribution, the library returns NaN for a number
  # only where the level lies outside [0, 1].
  if (any(is.nan(x) & !is.nan(level))) warning("NaNs produced")
  attributes(x) <- attributes(p)
  x
}

# The recursion's one-variable step is the distribution of weight[1] * B[1]
# only for weight[1] >= 0. A variable first that is never present and weighs
# 0 starts it from the point mass at 0 instead; the later weights may have
# either sign.
as_distribution <- function(prob, weight) {
  prob <- as.double(prob)
  weight <- as.double(weight)
  if (length(weight) > 0 && weight[1] < 0) {
    prob <- c(0, prob)
    weight <- c(0, weight)
  }
  list(prob = prob, weight = weight)
}

# The first thing wrong with the arguments, as an error message, or NULL.
argument_problem <- function(first, values, prob, weight, lower.tail, log.p) {
  first_of(
    not_numeric(first, values), not_numeric("prob", prob), not_numeric("weight", weight),
    if (length(prob) != length(weight)) {
      gettextf("'prob' (length %.0f) and 'weight' (length %.0f) must have the same length",
               length(prob), length(weight))
    },
    # The library counts the variables in a C int, one more than given
    # where the first weight is negative.
    if (length(prob) >= .Machine$integer.max) {
      gettextf("%.0f variables: the library takes at most %d", length(prob), .Machine$integer.max - 1L)
    },
    first_offending("prob", prob, !is.finite(prob), "finite"),
    first_offending("prob", prob, prob < 0 | prob > 1, "in [0, 1]"),
    first_offending("weight", weight, !is.finite(weight), "finite"),
    not_flag("lower.tail", lower.tail), not_flag("log.p", log.p))
}

# The first of its arguments that is not NULL. Arguments are promises: each
# is evaluated only once those before it have come out NULL, so a check may
# rely on the earlier ones having passed.
first_of <- function(...) {
  for (i in seq_len(...length())) {
    value <- ...elt(i)
    if (!is.null(value)) return(value)
  }
  NULL
}

# Integer and double vectors hold real numbers; logical, complex, character,
# factors and dates do not, and as.double would turn them into numbers
# silently or drop a part.
not_numeric <- function(name, value) {
  if (!is.numeric(value)) gettextf("'%s' must be a numeric vector, not %s", name, class(value)[1])
}

first_offending <- function(name, values, offending, rule) {
  at <- which(offending)[1]
  if (!is.na(at)) {
    gettextf("'%s' must be %s: %s[%.0f] is %s", name, rule, name, at, format(values[at], digits = 17))
  }
}

not_flag <- function(name, value) {
  if (!(isTRUE(value) || isFALSE(value))) gettextf("'%s' must be TRUE or FALSE", name)
}
