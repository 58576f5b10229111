# P(S <= q) for S = sum(weight * B), B[i] ~ Bernoulli(prob[i]) independent,
# at every threshold in q, each the Tarnwick library's result (man/ptarnwick.Rd).
ptarnwick <- function(q, prob, weight) {
  stop_unless_real("q", q)
  stop_unless_real("prob", prob)
  stop_unless_real("weight", weight)
  # The library reads length(prob) values from each array, as a C int.
  if (length(prob) != length(weight)) {
    stop(gettextf("'prob' (length %.0f) and 'weight' (length %.0f) must have the same length",
                  length(prob), length(weight)))
  }
  if (length(prob) > .Machine$integer.max) {
    stop(gettextf("%.0f variables: the library counts them in a C int (at most %d)",
                  length(prob), .Machine$integer.max))
  }
  # as.double copies doubles bit for bit (NA and NaN payloads included) and
  # converts integers exactly; the C side requires double vectors.
  .Call(C_ptarnwick, as.double(q), as.double(prob), as.double(weight))
}

# Integer and double vectors hold real numbers; logical, complex, character,
# factors and dates do not, and as.double would turn them into numbers
# silently or drop a part.
stop_unless_real <- function(name, value) {
  if (!is.numeric(value)) {
    text <- gettextf("'%s' must be a numeric vector, not %s", name, class(value)[1])
    stop(simpleError(text, call = sys.call(-1)))
  }
}
