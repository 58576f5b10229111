# Writes docs/accuracy.md and docs/performance.md, with their plots, from the
# data that bench/make_reports.sh collects: the accuracy sweep
# (tarnwick-accuracy), the C++ harness (tarnwick-bench) and the timing
# against PoissonBinomial (compare_poissonbinomial.R).
#
#   Rscript bench/r/write_reports.R DATA_DIR DOCS_DIR
#
# Plots through R's own png() device (cairo), headless.

usage <- "usage: Rscript write_reports.R DATA_DIR DOCS_DIR"

# ---- Formatting ----------------------------------------------------------------

# Three significant digits in the unit that keeps the figure in [1, 1000), as the harness prints.
duration <- function(seconds) {
  vapply(seconds, function(s) {
    if (is.na(s)) return("–")
    units <- c(s = 1, ms = 1e3, "µs" = 1e6, ns = 1e9)
    for (u in names(units)) if (s * units[[u]] >= 0.9995 || u == "ns") return(sprintf("%.3g %s", s * units[[u]], u))
  }, character(1))
}

ulps <- function(v) ifelse(is.na(v), "–", ifelse(v < 100, sprintf("%.2f", v), sprintf("%.3g", v)))
ratio <- function(v) ifelse(is.na(v), "", trimws(formatC(v, format = "fg", digits = 3, big.mark = " ")))
probability <- function(v) sprintf("%.2g", v)

markdown_table <- function(frame) {
  frame[] <- lapply(frame, as.character)  # apply() would pad numbers to a common width
  header <- paste0("| ", paste(names(frame), collapse = " | "), " |")
  rule <- paste0("|", paste(rep("---", ncol(frame)), collapse = "|"), "|")
  body <- apply(frame, 1, function(row) paste0("| ", paste(row, collapse = " | "), " |"))
  c(header, rule, body)
}

# ---- Plots ---------------------------------------------------------------------

# Errors of 0 ulps have no logarithm: they are drawn on a floor line.
kFloor <- 0.01
on_log_axis <- function(v) pmax(v, kFloor)

open_png <- function(path, width = 1000, height = 600) {
  png(path, width = width, height = height, type = "cairo", res = 110)
  par(mar = c(7, 6, 3, 1))
}

# The y label clear of tick labels as wide as "100 ms".
y_label <- function(text) title(ylab = text, line = 4.5)

log_ulps_axis <- function() {
  ticks <- c(kFloor, 0.1, 1, 10, 100, 1000)
  axis(2, at = ticks, labels = c("0", "0.1", "1", "10", "100", "1000"), las = 1)
  abline(h = c(0.1, 1, 10, 100), col = "grey90")
}

colours <- c(tarnwick = "#1f5fa8", DivideFFT = "#d9822b", Convolve = "#3a9a5b", bound = "#b22222")

plot_error_distributions <- function(acc, families, path) {
  sources <- list(
    list(label = "Tarnwick vs its tree", column = "ulps_tree", colour = colours[["tarnwick"]]),
    list(label = "DivideFFT vs P(S<=x)", column = "peer_DivideFFT_ulps", colour = colours[["DivideFFT"]]),
    list(label = "Convolve vs P(S<=x)", column = "peer_Convolve_ulps", colour = colours[["Convolve"]]))
  width <- length(sources) + 1
  open_png(path, width = 1200)
  # Up to 10^4, so that the legend clears the bounds (some hundred ulps).
  plot(NA, xlim = c(0.5, length(families) * width - 0.5), ylim = c(kFloor, 1e4), log = "y",
       xaxt = "n", yaxt = "n", xlab = "", ylab = "",
       main = "Error per family (box: quartiles; whiskers: 1.5 IQR; points: beyond)")
  y_label("error in ulps of the exact value")
  log_ulps_axis()
  for (f in seq_along(families)) {
    cases <- acc[acc$family == families[f], ]
    for (s in seq_along(sources)) {
      values <- cases[[sources[[s]]$column]]
      values <- values[!is.na(values)]
      if (length(values) == 0) next
      boxplot(on_log_axis(values), at = (f - 1) * width + s, add = TRUE, axes = FALSE, boxwex = 0.8,
              col = adjustcolor(sources[[s]]$colour, 0.5), border = sources[[s]]$colour, outcex = 0.5)
    }
    # The largest bound of the family's cases, m / (1 - m u) ulps.
    segments((f - 1) * width + 0.6, max(cases$bound_ulps), (f - 1) * width + length(sources) + 0.4,
             max(cases$bound_ulps), col = colours[["bound"]], lwd = 2)
  }
  axis(1, at = (seq_along(families) - 1) * width + (length(sources) + 1) / 2, labels = families, las = 2, tick = FALSE)
  legend("topleft", bty = "n", ncol = 2, cex = 0.85,
         legend = c(vapply(sources, `[[`, "", "label"), "largest bound in the family"),
         fill = c(adjustcolor(vapply(sources, `[[`, "", "colour"), 0.5), NA),
         border = c(vapply(sources, `[[`, "", "colour"), NA),
         lty = c(NA, NA, NA, 1), lwd = c(NA, NA, NA, 2), col = c(NA, NA, NA, colours[["bound"]]))
  invisible(dev.off())
}

plot_error_against_n <- function(acc, families, path) {
  open_png(path, width = 1000, height = 600)
  par(mar = c(5, 6, 3, 1))
  palette <- hcl.colors(length(families), "Dark 3")
  plot(NA, xlim = c(1, max(acc$n)), ylim = c(kFloor, 1000), log = "y", yaxt = "n",
       xlab = "n", ylab = "", main = "Tarnwick's arithmetic error against n, and the proved bound")
  y_label("error in ulps of the exact tree")
  log_ulps_axis()
  for (f in seq_along(families)) {
    cases <- acc[acc$family == families[f], ]
    points(cases$n, on_log_axis(cases$ulps_tree), pch = 16, cex = 0.5, col = adjustcolor(palette[f], 0.6))
  }
  n <- seq(1, max(acc$n))
  lines(n, 3 * n - 2, col = colours[["bound"]], lwd = 2)
  lines(n, 2 * (n - 1), col = colours[["bound"]], lwd = 2, lty = 2)
  legend("topleft", bty = "n", cex = 0.85, pch = c(rep(16, length(families)), NA, NA),
         lty = c(rep(NA, length(families)), 1, 2), lwd = c(rep(NA, length(families)), 2, 2),
         col = c(palette, colours[["bound"]], colours[["bound"]]),
         legend = c(families, "bound 3n - 2 (every 1 - p rounds)", "bound 2(n - 1) (no 1 - p rounds)"), ncol = 2)
  invisible(dev.off())
}

plot_harness <- function(bench, path) {
  scenarios <- unique(bench$scenario)
  palette <- hcl.colors(length(scenarios), "Dark 3")
  open_png(path, width = 1000, height = 650)
  par(mar = c(5, 6, 3, 1))
  seconds <- c(bench$reference_seconds, bench$library_seconds)
  plot(NA, xlim = range(bench$n), ylim = range(seconds, na.rm = TRUE), log = "xy", yaxt = "n",
       xlab = "n (log scale)", ylab = "",
       main = "The literal recursion (dashed) and Tarnwick (solid), per scenario")
  y_label("time of one evaluation")
  ticks <- 10^seq(-9, 2)
  axis(2, at = ticks, labels = duration(ticks), las = 1)
  abline(h = ticks, col = "grey90")
  for (i in seq_along(scenarios)) {
    rows <- bench[bench$scenario == scenarios[i], ]
    lines(rows$n, rows$library_seconds, col = palette[i], lwd = 2, type = "o", pch = 16)
    lines(rows$n, rows$reference_seconds, col = palette[i], lwd = 2, lty = 2, type = "o", pch = 1)
  }
  legend("topright", bty = "n", cex = 0.85, col = c(palette, "grey30", "grey30"), lwd = 2,
         lty = c(rep(1, length(scenarios)), 1, 2), pch = c(rep(NA, length(scenarios)), 16, 1),
         legend = c(scenarios, "Tarnwick", "literal recursion"))
  invisible(dev.off())
}

plot_peer_timing <- function(peer, path) {
  scenarios <- unique(peer$scenario)
  open_png(path, width = max(1100, 350 * length(scenarios)), height = 550)
  par(mfrow = c(1, length(scenarios)), mar = c(5, 6, 3, 1))
  for (s in scenarios) {
    rows <- peer[peer$scenario == s, ]
    ours <- unique(rows[, c("n", "tarnwick_s")])
    all <- c(rows$tarnwick_s, rows$package_s)  # NA where Tarnwick ran out of time
    plot(NA, xlim = range(rows$n), ylim = range(all, na.rm = TRUE), log = "xy", yaxt = "n",
         xlab = "n (log scale)", ylab = "", main = paste("R process:", s))
    y_label("time of one call from R")
    ticks <- 10^seq(-7, 0)
    axis(2, at = ticks, labels = duration(ticks), las = 1)
    abline(h = ticks, col = "grey90")
    lines(ours$n, ours$tarnwick_s, col = colours[["tarnwick"]], lwd = 2, type = "o", pch = 16)
    for (m in c("DivideFFT", "Convolve")) {
      r <- rows[rows$method == m, ]
      lines(r$n, r$package_s, col = colours[[m]], lwd = 2, type = "o", pch = 16)
    }
    legend("topleft", bty = "n", legend = c("Tarnwick (.C cdf)", "ppbinom/pgpbinom DivideFFT", "ppbinom/pgpbinom Convolve"),
           col = colours[c("tarnwick", "DivideFFT", "Convolve")], lwd = 2, cex = 0.85)
  }
  invisible(dev.off())
}

# ---- Accuracy report -----------------------------------------------------------

summarise_arithmetic <- function(acc, families) {
  do.call(rbind, lapply(families, function(f) {
    s <- acc[acc$family == f, ]
    worst <- which.max(s$ulps_tree / s$bound_ulps)
    data.frame(family = f, cases = nrow(s), n = sprintf("%d–%d", min(s$n), max(s$n)),
               "P(S ≤ x)" = sprintf("%s – %s", probability(min(s$truth)), probability(max(s$truth))),
               "median ulps" = ulps(median(s$ulps_tree)), "max ulps" = ulps(max(s$ulps_tree)),
               "largest m" = max(s$roundings),
               "largest error / bound" = sprintf("%.3f (n = %d, m = %d)", s$ulps_tree[worst] / s$bound_ulps[worst],
                                                  s$n[worst], s$roundings[worst]),
               "beyond the bound" = sum(s$within_bound != "yes"), check.names = FALSE)
  }))
}

summarise_thresholds <- function(acc, families) {
  do.call(rbind, lapply(families, function(f) {
    s <- acc[acc$family == f, ]
    moved <- s$reclassified_share > 0
    data.frame(family = f, "cases with a leaf reclassified" = sprintf("%d of %d", sum(moved), nrow(s)),
               "largest share of leaves" = if (any(moved)) sprintf("%.2g", max(s$reclassified_share)) else "0",
               "Tarnwick vs P(S ≤ x): median ulps" = ulps(median(s$ulps_truth)),
               "max ulps" = ulps(max(s$ulps_truth)),
               "vs its tree: max ulps" = ulps(max(s$ulps_tree)), check.names = FALSE)
  }))
}

summarise_peer <- function(acc, families) {
  rows <- lapply(families, function(f) {
    s <- acc[acc$family == f & !is.na(acc$peer_DivideFFT_ulps), ]
    if (nrow(s) == 0) return(NULL)
    data.frame(family = f, cases = nrow(s),
               "Tarnwick median" = ulps(median(s$ulps_truth)), "Tarnwick max" = ulps(max(s$ulps_truth)),
               "DivideFFT median" = ulps(median(s$peer_DivideFFT_ulps)), "DivideFFT max" = ulps(max(s$peer_DivideFFT_ulps)),
               "Convolve median" = ulps(median(s$peer_Convolve_ulps)), "Convolve max" = ulps(max(s$peer_Convolve_ulps)),
               check.names = FALSE)
  })
  do.call(rbind, rows)
}

# The upper tail's section of accuracy.md: tarnwick_sf_many's bound and
# proof, its arithmetic error against the exact tree, and its error against
# the true P(S > x) beside 1 - subr and PoissonBinomial's lower.tail = FALSE.
kUpperTailHeading <- "## The upper tail: tarnwick_sf_many"
kUnitRoundoff <- 2^-53

# Relative errors in units of u = 2^-53: two decimals up to 100 u, then
# three significant digits.
in_u <- function(v) ifelse(v / kUnitRoundoff < 100, sprintf("%.2f", v / kUnitRoundoff), sprintf("%.3g", v / kUnitRoundoff))
relative <- function(v) ifelse(v == 0, "0", sprintf("%.2g", v))
median_and_max <- function(v, format) sprintf("%s / %s", format(median(v)), format(max(v)))

summarise_upper_arithmetic <- function(acc, families) {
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

summarise_upper_against_truth <- function(acc, families) {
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

upper_tail_section <- function(acc) {
  unit <- acc[acc$bound_proved == "yes", ]
  families <- unique(unit$family)
  far <- unit[unit$family == "far-upper-tail", ]
  peer_rows <- !is.na(acc$peer_DivideFFT_upper_relative_error)
  identical_peers <- with(acc[peer_rows, ], all(peer_DivideFFT_upper_relative_error == peer_Convolve_upper_relative_error))
  share <- unit$sf_relative_error_tree / (unit$sf_bound_ulps * kUnitRoundoff)
  c(
    kUpperTailHeading,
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
    markdown_table(summarise_upper_arithmetic(unit, families)),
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
    markdown_table(summarise_upper_against_truth(unit, families)),
    "",
    "The large figures of sf in equal-0.1 and dense are the rounded thresholds",
    "above, not arithmetic. Everywhere else no threshold rounds, and the",
    "columns differ by arithmetic alone: 1 − subr by the cancellation above,",
    "wherever P(S > x) is small.",
    "")
}

write_accuracy <- function(acc, fams, docs) {
  unit <- acc[acc$bound_proved == "yes", ]
  families <- unique(unit$family)
  plot_error_distributions(unit, families, file.path(docs, "accuracy-errors.png"))
  plot_error_against_n(unit, families, file.path(docs, "accuracy-vs-n.png"))
  upper <- acc[acc$family == "upper-tail", ]
  outside <- acc[acc$bound_proved == "no", ]
  identical_peers <- with(acc[!is.na(acc$peer_DivideFFT_ulps), ], all(peer_DivideFFT_ulps == peer_Convolve_ulps))
  lines <- c(
    "# Accuracy",
    "",
    "Generated by `bench/make_reports.sh`; do not edit by hand. Every figure below",
    "is measured against exact rational arithmetic (GMP), in",
    sprintf("%d seeded cases (`bench/accuracy/families.cpp`).", nrow(acc)),
    "",
    "Two exact values are computed for every case (`bench/accuracy/exact_tree.cpp`):",
    "",
    "- **the exact tree**: the recursion with the leaf classes its own rounded",
    "  threshold subtractions give, every `1 − q`, product and sum done in",
    "  rationals. The library's result minus this value is its *arithmetic error*,",
    "  the quantity the bound below controls.",
    "- **the true P(S ≤ x)**: leaves classed by x minus the *exact* sum of the",
    "  weights present. It differs from the exact tree only where a rounded",
    "  threshold put a leaf on the other side of a boundary of the distribution.",
    "",
    "The families (p uniform on [0, 1) at the full resolution of a double where",
    "not stated otherwise; each case drawn from its own seed):",
    "",
    markdown_table(data.frame(family = fams$family, "how it is drawn" = fams$description,
                              "error bound" = fams$bound, check.names = FALSE)),
    "",
    "Errors are in units in the last place (ulps) of the exact value: the spacing",
    "of the doubles in its binade. Cases with n ≤ 18 are enumerated; larger ones",
    "merge the nodes that two paths reach with the same rounded and exact",
    "threshold, which for integer and equal weights is a dynamic programme over",
    "the distinct partial sums.",
    "",
    "## The bound",
    "",
    "For every p[i] in [0, 1], with u = 2⁻⁵³ and γₘ = m·u / (1 − m·u),",
    "",
    "    |computed − exact tree| ≤ γₘ · exact tree + n·2⁻¹⁰⁷⁴,   m = 2(n − 1) + c,",
    "",
    "where c ≤ n counts the p[i] whose complement 1 − p[i] is not a double (none",
    "for p[i] in [1/2, 1]). So m ≤ 3n − 2, and the relative error is below",
    "m ulps; the absolute term matters only after an underflow below 2⁻¹⁰²².",
    "The proof is in `bench/accuracy/error_bound.h` and the README.",
    "",
    "## Arithmetic error: Tarnwick against its exact tree",
    "",
    markdown_table(summarise_arithmetic(unit, families)),
    "",
    "The bound is a worst case in which every rounding pushes the same way; the",
    "errors seen grow far more slowly, and the largest is a small fraction of it:",
    "",
    "![Tarnwick's error in ulps against n, with the bounds 3n − 2 and 2(n − 1)](accuracy-vs-n.png)",
    "",
    "## Rounded thresholds: Tarnwick against the true P(S ≤ x)",
    "",
    "The library returns the recursion's bits, and the recursion subtracts the",
    "weights from x in floating point. Where x lies on (or within rounding of) a",
    "sum of weights, a rounded threshold can class a leaf differently from exact",
    "arithmetic, and the result moves by that leaf's whole probability: the",
    "distribution function is evaluated on the other side of its jump. With an",
    "integer x and integer weights whose sums stay within 2⁵³ no subtraction",
    "rounds; with 0.1 or generic real weights they do:",
    "",
    markdown_table(summarise_thresholds(unit, families)),
    "",
    "## Against R's PoissonBinomial",
    "",
    "The same cases through `ppbinom` (equal weights; for w = 0.1 at the largest",
    "k with k·0.1 ≤ x in exact arithmetic) and `pgpbinom` (integer weights, `val_q = 0`),",
    "methods DivideFFT and Convolve, scored against the true P(S ≤ x). The",
    "package cannot take the dense family's real weights.",
    if (identical_peers) "In every case of this sweep (n ≤ 200) the two methods returned the same bits.",
    "",
    markdown_table(summarise_peer(acc, families)),
    "",
    "Tarnwick's large figures for equal-0.1 are the rounded thresholds of the",
    "section above, not arithmetic: against its own tree its error there is",
    sprintf("at most %s ulps. In p-near-0 every 1 − p[i] rounds (c = n), which the",
            ulps(max(unit$ulps_tree[unit$family == "equal-0.1"]))),
    "recursion prescribes, and its errors are the largest of the sweep.",
    "",
    "![Error distributions per family: Tarnwick against its exact tree, the package against P(S ≤ x)](accuracy-errors.png)",
    "",
    "## Near 1: the upper tail",
    "",
    "A double just below 1 is a multiple of 2⁻⁵³, so a result P near 1 carries",
    "about one ulp of 1 in absolute terms however it is computed, and 1 − P",
    "formed from it keeps only the digits above that. In the upper-tail family",
    sprintf("(1 − P from %s down to %s) the relative error of 1 − result against the",
            probability(max(1 - upper$truth)), probability(min(1 - upper$truth))),
    sprintf("exact 1 − P has median %.2g and maximum %.2g, while the result itself is",
            median(upper$complement_relative_error), max(upper$complement_relative_error)),
    sprintf("within %s ulps. This is inherent to returning P. A small upper tail",
            ulps(max(upper$ulps_tree))),
    "is what tarnwick_sf_many returns (below). Through Tarnwick alone, evaluate",
    "the lower tail of the complementary sum instead: with integer",
    "weights, P(S > x) = P(S' ≤ W − ⌊x⌋ − 1) for S' = Σ w[i]·(1 − B[i]), that is",
    "p'[i] = 1 − p[i] and W = Σ w[i]. On the same cases that call returns 1 − P",
    sprintf("with relative error median %.2g, maximum %.2g (the rounding of 1 − p[i] included).",
            median(upper$complement_through_lower_tail_relative_error),
            max(upper$complement_through_lower_tail_relative_error)),
    "",
    "## Outside [0, 1]: no bound",
    "",
    "With a p[i] outside [0, 1] one of the two terms of a node is negative, they",
    "can cancel, and no relative bound exists. In the p-outside family",
    sprintf("(%d cases: %s) the relative error against the",
            nrow(outside), fams$description[fams$family == "p-outside"]),
    sprintf("exact tree has median %.2g and maximum %.2g; %d cases exceed what the",
            median(outside$relative_error_tree), max(outside$relative_error_tree), sum(outside$within_bound == "no")),
    "bound would allow. The smallest example: n = 2, p = {0.1, 10}, w = {1, 1},",
    "x = 1.5. The exact tree is −9 + 10·(1 − 0.1) = −2⁻⁵⁴ (the double 0.1 is a",
    "little above 1/10); in doubles 10·fl(0.9) rounds to 9 and the result is",
    "exactly 0, a relative error of 1.",
    "")
  writeLines(c(lines, upper_tail_section(acc)), file.path(docs, "accuracy.md"))
}

# ---- Performance report --------------------------------------------------------

write_performance <- function(bench, bench_header, peer, peer_header, docs) {
  plot_harness(bench, file.path(docs, "performance-vs-n.png"))
  plot_peer_timing(peer, file.path(docs, "performance-peer.png"))
  # A bounded call that gave no time says why ("> 20 s", "SIGSEGV"); read.csv
  # takes a column without any such word for logical NA.
  failure <- as.character(bench$library_failure)
  failure[is.na(failure)] <- ""
  harness <- data.frame(scenario = bench$scenario, n = bench$n,
                        "literal recursion" = duration(bench$reference_seconds),
                        Tarnwick = ifelse(failure != "", failure, duration(bench$library_seconds)),
                        ratio = ratio(bench$reference_seconds / bench$library_seconds),
                        "plain row" = ifelse(is.na(bench$plain_row_seconds), "", duration(bench$plain_row_seconds)),
                        "Tarnwick / plain row" = ratio(bench$library_per_plain_row),
                        bits = ifelse(is.na(bench$bits_agree) | bench$bits_agree == "", "",
                                      ifelse(bench$bits_agree == "yes", "same", "DIFFER")),
                        check.names = FALSE)
  wide <- reshape(peer[, c("scenario", "n", "method", "tarnwick_s", "package_s")],
                  idvar = c("scenario", "n", "tarnwick_s"), timevar = "method", direction = "wide")
  versus <- data.frame(scenario = wide$scenario, n = wide$n, Tarnwick = duration(wide$tarnwick_s),
                       DivideFFT = duration(wide$package_s.DivideFFT), Convolve = duration(wide$package_s.Convolve),
                       "DivideFFT / Tarnwick" = ratio(wide$package_s.DivideFFT / wide$tarnwick_s),
                       "Convolve / Tarnwick" = ratio(wide$package_s.Convolve / wide$tarnwick_s),
                       check.names = FALSE)
  lines <- c(
    "# Performance",
    "",
    "Generated by `bench/make_reports.sh`; do not edit by hand. Times are medians",
    "of repeated evaluations on a shared machine, so they carry its noise.",
    "",
    "## Against the literal recursion",
    "",
    "`tarnwick-bench` times, in one process and on the same inputs, a host's own",
    "copy of the recursion (`tests/oracle/literal_recursion.h`, two scratch",
    "copies per level, 2^(n−1) leaves) and the library's `subr`, and checks that",
    "both return the same bits. A side is left out (–) where three evaluations",
    "are forecast to exceed its time budget. Where the weights are integers, a",
    "host's own row recursion (`bench/plain_row.cpp`) is timed side by side with",
    "the library. The bounded scenarios run each call in a child process",
    "abandoned after the budget (bench/README.md, \"Benchmark scenarios\").",
    "",
    "```",
    bench_header,
    "```",
    "",
    "![Time of one evaluation against n, literal recursion and Tarnwick per scenario](performance-vs-n.png)",
    "",
    markdown_table(harness),
    "",
    "## Against R's PoissonBinomial",
    "",
    "`bench/r/compare_poissonbinomial.R` calls, from one R process, Tarnwick",
    "through `.C(\"cdf\", …)` and the package through `ppbinom` (all weights 1) or",
    "`pgpbinom` (integer weights 1…5, `val_q = 0`; weights 1 or 1.3 in tenths,",
    "`val_p = 10 w` and ⌊10 x⌋, as it takes integers only), on the same inputs.",
    "",
    "```",
    peer_header,
    "```",
    "",
    "![Time of one call from R against n: Tarnwick, DivideFFT and Convolve](performance-peer.png)",
    "",
    markdown_table(versus),
    "")
  writeLines(lines, file.path(docs, "performance.md"))
}

main <- function() {
  args <- commandArgs(trailingOnly = TRUE)
  if (length(args) != 2) stop(usage, call. = FALSE)
  data <- args[1]
  docs <- args[2]
  acc <- read.csv(file.path(data, "accuracy.csv"), stringsAsFactors = FALSE)
  fams <- read.delim(file.path(data, "families.tsv"), stringsAsFactors = FALSE)
  bench <- read.csv(file.path(data, "bench.csv"), stringsAsFactors = FALSE)
  peer <- read.csv(file.path(data, "peer-timing.csv"), stringsAsFactors = FALSE)
  # The harness's and the R script's headers: machine, compiler, versions.
  bench_header <- grep("^(cpu|compiler|build|budgets):", readLines(file.path(data, "bench.txt")), value = TRUE)
  # The library's path names a local build folder; its file name is what counts.
  peer_header <- sub(", /[^,]*/", ", ", readLines(file.path(data, "peer-timing.txt"), n = 1))
  write_accuracy(acc, fams, docs)
  write_performance(bench, bench_header, peer, peer_header, docs)
  cat("wrote", file.path(docs, c("accuracy.md", "performance.md")), "and their plots\n")
}

main()
