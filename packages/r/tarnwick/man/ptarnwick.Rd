\name{ptarnwick}
\alias{ptarnwick}
\title{Distribution Function of a Weighted Sum of Bernoulli Variables}
\description{
  \eqn{P(S \le q)}{P(S <= q)} for \eqn{S = \sum_i w_i B_i}{S = sum(weight * B)},
  where the \eqn{B_i}{B[i]} are independent Bernoulli variables with
  \eqn{P(B_i = 1) = p_i}{P(B[i] = 1) = prob[i]}, by exact enumeration in the
  installed Tarnwick library.
}
\usage{
ptarnwick(q, prob, weight)
}
\arguments{
  \item{q}{numeric vector of thresholds.}
  \item{prob}{numeric vector of the variables' probabilities.}
  \item{weight}{numeric vector of their weights, of the length of \code{prob}.}
}
\details{
  Each value is the library's result for one threshold, to the last bit: one
  fixed recursion takes the last variable absent and present and combines the
  two as \code{(1 - prob[n]) * A + prob[n] * B}. It is \eqn{P(S \le q)}{P(S <= q)}
  up to rounding when \code{weight[1] >= 0} and every \code{prob} lies in
  [0, 1]; nothing is clamped or validated beyond the types and lengths.

  \code{NA}, \code{NaN} and infinities are passed to the library as they are: a
  \code{NaN} or \code{NA} threshold gives \code{1 - prob[1]} (every leaf of
  the recursion compares false), an \code{NA} probability gives \code{NA}.
  Without variables, \code{S = 0}: the result is 1 for \code{q >= 0} and 0
  below.

  The time doubles with each further variable unless the library finds a
  shortcut (integer weights, tails, equal weights).
}
\value{
  A double vector of the length of \code{q}.
}
\examples{
ptarnwick(c(0, 1, 2.5), prob = c(0.5, 0.25), weight = c(1, 2))
# 0.375 0.750 0.875
}
