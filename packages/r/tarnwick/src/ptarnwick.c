#include <R.h>
#include <Rinternals.h>
#include <R_ext/Rdynload.h>
#include <tarnwick.h>

/* P(S <= q[i]) for every threshold q[i], each the library's own result.
 * ptarnwick (R/ptarnwick.R) guarantees that all three are double vectors
 * and that prob and weight have one length, at most INT_MAX: the library
 * reads that many values from each. */
static SEXP ptarnwick(SEXP q, SEXP prob, SEXP weight)
{
    const R_xlen_t count = XLENGTH(q);
    const int n = (int) XLENGTH(prob);
    const double *thresholds = REAL(q), *p = REAL(prob), *w = REAL(weight);
    SEXP result = PROTECT(allocVector(REALSXP, count));
    double *out = REAL(result);
    for (R_xlen_t i = 0; i < count; ++i) {
        /* One evaluation may take seconds for many variables: a user's
         * interrupt is honoured between two. */
        R_CheckUserInterrupt();
        out[i] = subr(n, thresholds[i], p, w);
    }
    UNPROTECT(1);
    return result;
}

static const R_CallMethodDef call_methods[] = {
    {"ptarnwick", (DL_FUNC) &ptarnwick, 3},
    {NULL, NULL, 0}
};

void R_init_tarnwick(DllInfo *info)
{
    R_registerRoutines(info, NULL, call_methods, NULL, NULL);
    R_useDynamicSymbols(info, FALSE);
    R_forceSymbols(info, TRUE);
}
