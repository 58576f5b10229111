# Adds the section on the upper tail, tarnwick_sf_many, to docs/accuracy.md:
# its bound and proof, its arithmetic error against the exact tree, and its
# error against the true P(S > x) beside 1 - subr and PoissonBinomial's
# lower.tail = FALSE, from the sweep's data (tarnwick-accuracy sweep --peer,
# whose peer values bench/r/peer_accuracy.R writes). Run after
# write_reports.R, which writes the rest of the file; a section already there
# is replaced, so the script can run again.
#
#   Rscript bench/r/upper_tail_report.R DATA_DIR/accuracy.csv DOCS_DIR/accuracy.md

kHeading <- "## The upper tail: tarnwick_sf_many"
kUnitRoundoff <- 2^-53

markdown_table <- function(frame) {
  frame[] <- lapply(frame, as.character)  # apply() would pad numbers to a common width
  header <- paste0("| ", paste(names(frame), collapse = " | "), " |")
  rule <- paste0("|", paste(rep("---", ncol(frame)), collapse = "|"), "|")
  body <- apply(frame, 1, function(row) paste0("| ", paste(row, collapse = " | "), " |"))
  c(header, rule, body)
}

# Relative errors in units of u = 2^-53: two decimals up to 100 u, then
# three significant digits.
in_u <- function(v) ifelse(v / kUnitRoundoff < 100, sprintf("%.2f", v / kUnitRoundoff), sprintf("%.3g", v / kUnitRoundoff))
relative <- function(v) ifelse(v == 0, "0", sprintf("%.2g", v))
median_and_max <- function(v, format) sprintf("%s / %s", format(median(v)), format(max(v)))

summarise_arithmetic <- function(acc, families) {
  do.call(rbind, lapply(families, function(f) {
    s <- acc[acc$family == f, ]
    share <- s$sf_relative_error_tree / (s$sf_bound_ulps * kUnitRoundoff)  # the bound is gamma_m = bound_ulps * u
    worst <- which.max(share)
    data.frame(family = f, cases = nrow(s), n = sprintf("%d–%d", min(s$n), max(s$n)),
               "P(S > x)" = sprintf("%.2g – %.2g", min(s$upper_truth), max(s$upper_truth)),
               "relative error in u: median / max" = median_and_max(s$sf_relative_error_tree, in_u),
               "largest m′" = max(s$sf_roundings),
               "largest error / bound" = sprintf("%.3f (n = %d, m′ = %d)", share[worst], s$n[worst], s$sf_roundings[worst]),
               "beyond the bound" = sum(s$sf_within_bound != "yes"), check.names = FALSE)
  }))
}

summarise_against_truth <- function(acc, families) {
  do.call(rbind, lapply(families, function(f) {
    s <- acc[acc$family == f, ]
    peer <- s$peer_DivideFFT_upper_relative_error
    data.frame(family = f,
               "sf: median / max" = median_and_max(s$sf_relative_error_truth, relative),
               "1 − subr: median / max" = median_and_max(s$complement_relative_error, relative),
               "1 − subr is 0" = sprintf("%d of %d", sum(as.numeric(s$result) == 1), nrow(s)),
               "ppbinom / pgpbinom, lower.tail = FALSE: median / max" =
                 if (all(is.na(peer))) "(real weights: not possible)" else median_and_max(peer[!is.na(peer)], relative),
               check.names = FALSE)
  }))
}

section <- function(acc) {
  unit <- acc[acc$bound_proved == "yes", ]
  families <- unique(unit$family)
  far <- unit[unit$family == "far-upper-tail", ]
  peer_rows <- !is.na(acc$peer_DivideFFT_upper_relative_error)
  identical_peers <- with(acc[peer_rows, ], all(peer_DivideFFT_upper_relative_error == peer_Convolve_upper_relative_error))
  share <- unit$sf_relative_error_tree / (unit$sf_bound_ulps * kUnitRoundoff)
  c(
    kHeading,
    "",
    "`tarnwick_sf_many` (module TarnwickMany) evaluates the same tree with",
    "complemented leaves: g(1, t) = 1 for t < 0, 0 for t ≥ w[0], p[0] otherwise;",
    "g(k, t) = (1 − q)·g(k − 1, t) + q·g(k − 1, fl(t − v)) with q = p[k − 1] and",
    "v = w[k − 1], each product rounded, no fused multiply-add. Its **exact tree**",
    "U is that tree with the recursion's own rounded thresholds (the same leaf",
    "classes as the lower tail's) and exact arithmetic. Every node maps its",
    "children (a, b) to (1 − q)·a + q·b, whose weights sum to 1 for any q, so",
    "complementing the leaves complements every node: U = 1 − E exactly, E the",
    "lower tail's exact tree, and the sweep takes U from E.",
    "",
    "### The bound",
    "",
    "If every p[i] lies in [0, 1], then for any weights and any threshold, with",
    "u = 2⁻⁵³ and γₘ = m·u / (1 − m·u), the returned value r satisfies",
    "",
    "    |r − U| ≤ γₘ′ · U + n·2⁻¹⁰⁷⁴,   m′ = 2(n − 1) + c′,",
    "",
    "where c′ counts the i in 1..n − 1 for which 1 − p[i] is not a double (none",
    "for p[i] in [1/2, 1] or on the grid 2⁻⁵³), so m′ ≤ 3(n − 1). Without an",
    "underflow below 2⁻¹⁰²² the relative error is at most γₘ′, some m′ units of",
    "u, whatever the size of U: a tail of 10⁻³⁰⁰ is as accurate, relative to",
    "itself, as one of 1/2.",
    "",
    "*Proof.* In round-to-nearest binary64 (which the library sets whatever the",
    "caller's mode), an operation whose result is normal returns it times",
    "(1 + δ) with |δ| ≤ u, and exactly where the result is a double. Claim: a",
    "node of count k, exact value U_k, is computed as U_k·(1 + θ) with",
    "|θ| ≤ γⱼ₍ₖ₎, j(1) = 0 and j(k) = j(k − 1) + 2 + cₖ, cₖ = 1 if 1 − p[k − 1]",
    "is not a double and 0 otherwise. A leaf is 1, 0 or p[0] itself: no",
    "operation, θ = 0. (The lower tail's leaf forms 1 − p[0], one rounding more,",
    "hence its c counts i = 0 too.) At a node with q in [0, 1] and children",
    "computed as A(1 + θ_a) and B(1 + θ_b), |θ_a|, |θ_b| ≤ γⱼ, j = j(k − 1), the",
    "absent term fl(fl(1 − q)·a) is (1 − q)·A times the factor of a, the",
    "rounding of 1 − q (if inexact) and that of the product; the present term",
    "fl(q·b) is q·B times the factor of b and its product's rounding; the sum",
    "adds one more. A product of j + k such factors is 1 + θ with |θ| ≤ γⱼ₊ₖ",
    "(Higham, *Accuracy and Stability of Numerical Algorithms*, Lemmas 3.1 and",
    "3.3), so r_k = T₁(1 + η₁) + T₂(1 + η₂) with T₁ = (1 − q)·A, T₂ = q·B,",
    "|η₁| ≤ γⱼ₊₂₊cₖ and |η₂| ≤ γⱼ₊₂. Here the signs decide: with q and p[0] in",
    "[0, 1], 1 − q, q, every leaf and so (by induction) every exact node value",
    "are non-negative, T₁ and T₂ are non-negative, and",
    "|r_k − U_k| = |T₁η₁ + T₂η₂| ≤ (T₁ + T₂)·γⱼ₊₂₊cₖ = γⱼ₊₂₊cₖ·U_k. At the root",
    "j(n) = 2(n − 1) + c′ = m′. Underflow: a sum or difference that lands below",
    "2⁻¹⁰²² is exact and a product there is off by at most 2⁻¹⁰⁷⁵ in absolute",
    "terms; each level passes an earlier such error on times at most (1 + u)³",
    "and adds at most 2⁻¹⁰⁷⁴(1 + u) of its own, at most",
    "(n − 1)(1 + u)³ⁿ·2⁻¹⁰⁷⁴ ≤ n·2⁻¹⁰⁷⁴ in all for n < 2²⁵, as for the lower",
    "tail. Every fast path of the library returns the recursion's bits, so the",
    "bound is the library's. ∎",
    "",
    "**Where the conditions enter.** p in [0, 1] is what the proof needs: with a",
    "q outside it, T₁ and T₂ have opposite signs, |T₁| + |T₂| can exceed |U_k| by",
    "any factor, and no relative bound exists (the p-outside family: the",
    sprintf("relative error against the exact tree reaches %.2g, %d of %d cases exceed",
            max(acc$sf_relative_error_tree[acc$bound_proved == "no"]),
            sum(acc$sf_within_bound[acc$bound_proved == "no"] == "no"), sum(acc$bound_proved == "no")),
    "what the bound would allow). w[0] ≥ 0 is not used by the bound, which holds",
    "for the tree whatever w[0] is; it is what makes the tree P(S > x). With",
    "w[0] ≥ 0 the leaf is P(w[0]·B[0] > t): 1 for t < 0, p[0] for 0 ≤ t < w[0],",
    "0 from w[0] up; with w[0] < 0 its middle class is empty and it is a step at",
    "0 (1 below, 0 from 0 up), not the distribution of that variable. A node is",
    "P(S > t) = (1 − q)·P(S′ > t) + q·P(S′ > t − v) by conditioning on its",
    "variable, for any sign of v, when q is a probability.",
    "",
    "**Against the true P(S > x).** U is P(S > x) up to the thresholds'",
    "rounding: with w[0] ≥ 0 and every p in [0, 1], the tree with leaves classed",
    "by x minus the exact sums of the weights is P(S > x), and U differs from it",
    "only where a rounded threshold moved a leaf to another class. Both tails",
    "move the same leaves, so U − P(S > x) = −(E − P(S ≤ x)) exactly: none with",
    "an integer x and integer weights whose sums stay within 2⁵³ (no",
    "subtraction rounds, and the bound above is against P(S > x) itself); with",
    "real weights and x within rounding of a sum of weights, a leaf's whole",
    "probability, as in the section on rounded thresholds. Relative to a small",
    "tail that shift can be large: in the equal-0.1 family it reaches",
    sprintf("%.2g (table below). So |r − P(S > x)| ≤ γₘ′·U + n·2⁻¹⁰⁷⁴ + |U − P(S > x)|,",
            max(unit$sf_relative_error_truth[unit$family == "equal-0.1"])),
    "and the last term is 0 on the integer lattice.",
    "",
    "**Why 1 − cdf cannot give this.** The lower tail near 1 is accurate to",
    "γₘ·E ≈ m·u in absolute terms, and the doubles just below 1 are the",
    "multiples of 2⁻⁵³. 1 − r_E is exact (Sterbenz) but it is a multiple of",
    "2⁻⁵³ carrying an absolute error up to γₘ, so its relative error against",
    "U = 1 − E is up to γₘ·E / U, unbounded as U falls; once U is below 2⁻⁵⁴,",
    "1 is the double nearest E, and 1 − r_E is 0 or a few multiples of 2⁻⁵³",
    "left by rounding alone: every digit lost to cancellation.",
    sprintf("In the far-upper-tail family (P(S > x) from %.2g down to %.2g), 1 − subr",
            max(far$upper_truth), min(far$upper_truth)),
    sprintf("is 0 in %d of %d cases; tarnwick_sf_many is within %s u of its tree",
            sum(as.numeric(far$result) == 1), nrow(far), in_u(max(far$sf_relative_error_tree))),
    "there.",
    "",
    "### Arithmetic error: tarnwick_sf_many against its exact tree",
    "",
    "The sweep's cases with every p in [0, 1] (all have w[0] ≥ 0), each called",
    "with one threshold. Errors are relative, in units of u = 2⁻⁵³ ≈ 1.1e-16;",
    "the bound is checked in rational arithmetic (`tarnwick-accuracy sweep`",
    "fails the reports if a case exceeds it, and",
    "`ErrorBound.HoldsForEverySweepCaseWithProbabilitiesInTheUnitInterval`",
    "checks both tails on the first cases of every family, the whole sweep with",
    "`TARNWICK_ACCURACY_CASES=300`):",
    "",
    markdown_table(summarise_arithmetic(unit, families)),
    "",
    sprintf("The largest error is %.3f of its bound; as for the lower tail, the", max(share)),
    "errors grow far more slowly than the worst case in which every rounding",
    "pushes the same way.",
    "",
    "### Against the true P(S > x), 1 − subr and R's PoissonBinomial",
    "",
    "Relative errors against the exact P(S > x) (leaves classed by exact",
    "threshold sums): tarnwick_sf_many; 1 − subr formed in doubles, as a caller",
    "without the upper tail would; and PoissonBinomial's `ppbinom` (equal",
    "weights) or `pgpbinom` (integer weights, `val_q = 0`) with",
    "`lower.tail = FALSE` at the exact integer threshold, as in the section on",
    "the package above.",
    if (identical_peers) "DivideFFT and Convolve returned the same bits on every case; the column is both.",
    "",
    markdown_table(summarise_against_truth(unit, families)),
    "",
    "The large figures of sf in equal-0.1 and dense are the rounded thresholds",
    "above, not arithmetic. Everywhere else no threshold rounds, and the",
    "columns differ by arithmetic alone: 1 − subr by the cancellation above,",
    "wherever P(S > x) is small.",
    "")
}

main <- function() {
  args <- commandArgs(trailingOnly = TRUE)
  if (length(args) != 2) stop("usage: Rscript upper_tail_report.R accuracy.csv accuracy.md", call. = FALSE)
  acc <- read.csv(args[1], stringsAsFactors = FALSE)
  lines <- readLines(args[2])
  at <- match(kHeading, lines)
  if (!is.na(at)) lines <- lines[seq_len(at - 1)]
  if (length(lines) > 0 && lines[length(lines)] != "") lines <- c(lines, "")
  writeLines(c(lines, section(acc)), args[2])
  cat("wrote the upper tail's section of", args[2], "\n")
}

main()
