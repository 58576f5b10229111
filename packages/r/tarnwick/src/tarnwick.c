#include <R.h>
#include <Rinternals.h>
#include <R_ext/Rdynload.h>
#include <tarnwick_many.h>

typedef int (TARNWICK_CALL *many_entry)(int, const double *, const double *, ptrdiff_t, const double *,
                                        double *);

/* One library call over every value of `in`. R/tarnwick.R guarantees that
 * all three are double vectors, that prob and weight have one length, at
 * most INT_MAX, and that the variables are a distribution (prob in [0, 1],
 * weights finite, weight[1] >= 0): then the library's only NaN results are
 * for NaN inputs, or levels outside [0, 1].
 *
 * A NaN input gives that NaN back, bit for bit: R tells NA from NaN by the
 * payload, and the recursion at a NaN threshold compares false at every
 * leaf, which would make NA a probability. */
static SEXP evaluate(many_entry entry, SEXP in, SEXP prob, SEXP weight)
{
    const R_xlen_t m = XLENGTH(in);
    const double *values = REAL(in);
    SEXP result = PROTECT(allocVector(REALSXP, m));
    double *out = REAL(result);
    const int status = entry((int) XLENGTH(prob), REAL(prob), REAL(weight), m, values, out);
    /* TARNWICK_TOO_MANY takes more than PTRDIFF_MAX / 8 values, past R's
     * longest vector (2^52): the one failure left is memory. */
    if (status != TARNWICK_OK) error("Tarnwick could not allocate its working memory for %.0f values", (double) m);
    for (R_xlen_t i = 0; i < m; ++i) {
        if (ISNAN(values[i])) out[i] = values[i];
    }
    UNPROTECT(1);
    return result;
}

static SEXP tail_probability(SEXP q, SEXP prob, SEXP weight, SEXP lower_tail)
{
    return evaluate(asLogical(lower_tail) ? tarnwick_cdf_many : tarnwick_sf_many, q, prob, weight);
}

static SEXP quantile(SEXP level, SEXP prob, SEXP weight, SEXP lower_tail)
{
    return evaluate(asLogical(lower_tail) ? tarnwick_quantile_many : tarnwick_upper_quantile_many, level, prob,
                    weight);
}

static const R_CallMethodDef call_methods[] = {
    {"tail_probability", (DL_FUNC) &tail_probability, 4},
    {"quantile", (DL_FUNC) &quantile, 4},
    {NULL, NULL, 0}
};

void R_init_tarnwick(DllInfo *info)
{
    R_registerRoutines(info, NULL, call_methods, NULL, NULL);
    R_useDynamicSymbols(info, FALSE);
    R_forceSymbols(info, TRUE);
}
