\name{ptarnwick}
\alias{ptarnwick}
\alias{qtarnwick}
\title{Distribution of a Weighted Sum of Bernoulli Variables}
\description{
  Distribution function, upper tail and quantile function of
  \eqn{S = \sum_i w_i B_i}{S = sum(weight * B)}, where the \eqn{B_i}{B[i]}
  are independent Bernoulli variables with
  \eqn{P(B_i = 1) = p_i}{P(B[i] = 1) = prob[i]}, by the fixed recursion of
  the installed Tarnwick library.
}
\usage{
ptarnwick(q, prob, weight = rep(1, length(prob)), lower.tail = TRUE, log.p = FALSE)
qtarnwick(p, prob, weight = rep(1, length(prob)), lower.tail = TRUE, log.p = FALSE)
}
\arguments{
  \item{q}{numeric vector of thresholds.}
  \item{p}{numeric vector of probabilities (levels).}
  \item{prob}{numeric vector of the variables' probabilities, each in [0, 1].}
  \item{weight}{numeric vector of their weights, finite, of the length of
    \code{prob}. The default, all ones, makes \eqn{S} the number of
    variables present: the Poisson binomial distribution.}
  \item{lower.tail}{if \code{TRUE}, probabilities are \eqn{P(S \le q)}{P(S <= q)},
    otherwise \eqn{P(S > q)}.}
  \item{log.p}{if \code{TRUE}, \code{ptarnwick} returns the logarithm of the
    probability and \code{qtarnwick} takes \code{p} as one.}
}
\details{
  Each value of \code{ptarnwick} is the library's result to the last bit:
  one fixed recursion takes the last variable absent and present and
  combines the two as \code{(1 - prob[n]) * A + prob[n] * B}, each product
  rounded on its own. The upper tail is the same recursion with
  complemented leaves, not \code{1 - ptarnwick(q, prob, weight)}: its
  relative error does not grow as the tail gets small, where the
  difference from 1 keeps no digit below \code{2^-53}.

  A negative \code{weight[1]} is allowed: the distribution is then evaluated
  with a variable of probability 0 and weight 0 put first (the recursion's
  one-variable step is the distribution of that variable only for a weight
  of at least 0), and the bits are those of that recursion over
  \code{c(0, prob)} and \code{c(0, weight)}.

  \code{qtarnwick(p, lower.tail = TRUE)} is the least double \eqn{x} with
  \eqn{P(S \le x) \ge p}{P(S <= x) >= p}, and for \code{p = 0} the lowest
  point of the support; \code{qtarnwick(p, lower.tail = FALSE)} is the least
  double \eqn{x} with \eqn{P(S > x) \le p}{P(S > x) <= p}, and for
  \code{p = 1} the lowest point of the support; both with the probabilities
  of \code{ptarnwick}, so that \code{ptarnwick(qtarnwick(p, ...), ...)}
  satisfies the condition. A level outside [0, 1] gives \code{NaN} with a
  warning, as \code{\link{qbinom}} does. With \code{log.p = TRUE} the level
  is \code{exp(p)}.

  \code{NA} in \code{q} or \code{p} gives \code{NA} and \code{NaN} gives
  \code{NaN}, at that position. An \code{NA}, \code{NaN} or infinite value in
  \code{prob} or \code{weight}, a \code{prob} outside [0, 1] or lengths that
  differ is an error naming the argument and the first offending index.
  Without variables \eqn{S = 0}.

  Each function makes one library call per vector. Its cost depends on the
  variables: the recursion has \eqn{2^{n-1}}{2^(n-1)} leaves, and the
  library finds shortcuts (integer weights, equal weights, tails) that
  make the Poisson binomial and integer weights fast for thousands of
  variables; real weights without such structure double the time with
  each further variable. A call cannot be interrupted.
}
\value{
  A double vector with the attributes of \code{q} (or \code{p}): its names
  and dim are kept, as \code{\link{pbinom}} keeps them.
}
\seealso{
  \code{\link{pbinom}} and \code{\link{qbinom}} for equal probabilities
  and weights; \code{ppbinom}, \code{qpbinom}, \code{pgpbinom} and
  \code{qgpbinom} in the package PoissonBinomial for the Poisson binomial
  and its generalisation to two values per variable.
}
\examples{
prob <- c(0.5, 0.25)
weight <- c(1, 2)
ptarnwick(c(0, 1, 2.5), prob, weight)                      # 0.375 0.750 0.875
ptarnwick(c(0, 1, 2.5), prob, weight, lower.tail = FALSE)  # 0.625 0.250 0.125
qtarnwick(c(0.3, 0.5, 0.9), prob, weight)                  # 0 1 3

# A tail far below 2^-53, which 1 - ptarnwick(...) cannot show:
ptarnwick(40, rep(0.01, 200), lower.tail = FALSE)
qtarnwick(1e-40, rep(0.01, 200), lower.tail = FALSE)

# A negative first weight: S = -B[1] + 2 B[2]
ptarnwick(-1:2, c(0.3, 0.5), c(-1, 2))                     # 0.15 0.50 0.65 1.00

# Names and dim are kept
ptarnwick(matrix(0:3, 2, dimnames = list(c("a", "b"), NULL)), rep(0.5, 3))
}
\keyword{distribution}
