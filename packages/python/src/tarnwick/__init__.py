"""The distribution of S = sum(w[i] * B[i]), B[i] ~ Bernoulli(p[i]) independent,
as the Tarnwick library computes it, to the bit, under scipy's names:

    import tarnwick
    tarnwick.cdf([0, 1, 2.5], [0.5, 0.25], [1, 2])   # array([0.375, 0.75 , 0.875]): P(S <= x)
    tarnwick.sf(2.5, [0.5, 0.25], [1, 2])            # 0.125: P(S > x), not 1 - cdf
    tarnwick.ppf(0.5, [0.5, 0.25], [1, 2])           # 1.0: the least x with cdf(x) >= 0.5
    tarnwick.isf(0.25, [0.5, 0.25], [1, 2])          # 2.0: the least x with sf(x) <= 0.25
    tarnwick.cdf([0, 1, 2], [0.3, 0.6, 0.2])         # w=None: the Poisson binomial

The library is TarnwickMany, found when the package is imported: the file
named by the environment variable TARNWICK_LIBRARY, else the loader's search
for its soname, else the folder pkg-config reported when the package was
built.
"""
import importlib.metadata

import numpy

from . import _library

__all__ = ["cdf", "sf", "ppf", "isf"]
__version__ = importlib.metadata.version(__name__)

_ENTRIES = _library.load()
_C_INT_MAX = 2**31 - 1
# Every integer of magnitude up to 2**53 is a double; beyond, not all are.
_EXACT_INTEGERS = 2**53

_DOCUMENTATION = """{head}

    Parameters
    ----------
    {arg} : array_like, real
        The {values}, of any shape.
    p : array_like, one-dimensional, real
        p[i] is the probability that variable i is present; each in [0, 1].
    w : array_like, one-dimensional, real, optional
        w[i] is what variable i adds to S when present, finite, of p's
        length; None means every weight 1 (the Poisson binomial). Where
        w[0] < 0 the value is the recursion's over a first variable of
        probability 0 and weight 0 followed by p and w, which is the
        distribution of S (the recursion's own first step is the
        distribution only for w[0] >= 0); its bits are that recursion's.

    The numbers may be floats of any dtype that widens exactly to float64
    (float16, float32, float64, either byte order) or integers within
    +-2**53; booleans, complex numbers, strings and objects raise TypeError.
    A NaN or infinite p or w, a p outside [0, 1], an integer beyond 2**53,
    arrays of other lengths or dimensions raise ValueError naming the
    argument and the first offending index.

    Returns
    -------
    float or numpy.ndarray
        {returns}.
        A float for a scalar {arg}, else a float64 array of its shape. A
        NaN in {arg} gives that NaN, its bits unchanged, at its position.{returns_also}

    Cost
    ----
    One call of the library for the whole array, during which the
    process's other threads run Python (ctypes releases the GIL).
    {cost}
    An evaluation is far cheaper than the recursion's 2**(n-1) leaves
    where one of the library's shortcuts applies (integer weights, few
    distinct weights, ...) and visits every leaf where none does (README:
    Cost); each further variable then doubles it.
"""
_TAIL = dict(arg="x", values="thresholds", returns_also="",
             cost="Each threshold costs at most one evaluation of the recursion.")
_QUANTILE = dict(arg="q", values="levels", returns="That least x for each level",
                 returns_also="\n        A level outside [0, 1] gives nan. An answer of zero is +0.",
                 cost="Each level costs at most 64 evaluations: a bisection over the\n"
                      "    doubles in their order, the tail being monotone in x.")


def _documented(**parts):
    def document(function):
        function.__doc__ = _DOCUMENTATION.format(**parts)
        return function
    return document


@_documented(head="P(S <= x) at every threshold in x, the lower tail.",
             returns="P(S <= x) at each x, the library's bits", **_TAIL)
def cdf(x, p, w=None):
    return _evaluate("tarnwick_cdf_many", "x", x, p, w)


@_documented(head="""P(S > x) at every threshold in x, the upper tail, computed as such (the
    recursion over the complemented leaves), not as 1 - cdf: a tail far
    below 1e-16 keeps its digits.""", returns="P(S > x) at each x, the library's bits", **_TAIL)
def sf(x, p, w=None):
    return _evaluate("tarnwick_sf_many", "x", x, p, w)


@_documented(head="""The quantiles of the lower tail: for a level q in (0, 1] the least x
    with cdf(x) >= q; for q = 0 the least x with cdf(x) > 0, the lowest point
    of the support.""", **_QUANTILE)
def ppf(q, p, w=None):
    return _evaluate("tarnwick_quantile_many", "q", q, p, w)


@_documented(head="""The quantiles of the upper tail: for a level q in [0, 1) the least x
    with sf(x) <= q; for q = 1 the least x with sf(x) < 1.""", **_QUANTILE)
def isf(q, p, w=None):
    return _evaluate("tarnwick_upper_quantile_many", "q", q, p, w)


def _evaluate(entry, name, values, p, w):
    """The entry's results at every value of any shape, NaNs kept in place."""
    p, w = _variables(p, w)
    values = _doubles(name, values)
    results = values.ravel()  # values is the package's own copy: NaNs stay, the rest is overwritten
    numbers = ~numpy.isnan(results)
    results[numbers] = _call(_ENTRIES[entry], p, w, results[numbers])
    results = results.reshape(values.shape)
    return float(results) if results.ndim == 0 else results


def _call(entry, p, w, values):
    """entry over the C-contiguous float64 arrays p, w (one length) and values
    (one-dimensional): a new array of the results, one call of the library."""
    out = numpy.empty_like(values)
    status = entry(len(p), _pointer(p), _pointer(w), len(values), _pointer(values), _pointer(out))
    if status != _library.OK:
        raise MemoryError(f"TarnwickMany found no working memory for {len(values)} values (code {status})")
    return out


def _pointer(array):
    return array.ctypes.data_as(_library.DOUBLES)


def _variables(p, w):
    """p and w as new float64 arrays the library takes as a
    distribution, checked: w[0] >= 0 (after the variable put first where
    w[0] < 0), every p in [0, 1], every w finite."""
    p = _vector("p", p)
    w = numpy.ones_like(p) if w is None else _vector("w", w)
    if len(p) != len(w):
        raise ValueError(f"p and w are of one length, the number of variables: got {len(p)} and {len(w)}")
    _refuse_first("p", ~((p >= 0) & (p <= 1)), p, "is not a probability in [0, 1]")
    _refuse_first("w", ~numpy.isfinite(w), w, "is not finite")
    if len(w) and w[0] < 0:
        p, w = numpy.concatenate(([0.0], p)), numpy.concatenate(([0.0], w))
    if len(p) > _C_INT_MAX:
        raise ValueError(f"{len(p)} variables: the library counts them in a C int (at most {_C_INT_MAX})")
    return p, w


def _vector(name, value):
    array = _doubles(name, value)
    if array.ndim != 1:
        raise ValueError(f"{name} is one-dimensional, one entry per variable: got {array.ndim} dimensions")
    return array


def _doubles(name, value):
    """value as a new float64 array of its shape, every number exactly as given."""
    array = numpy.asarray(value)
    kind = array.dtype.kind
    if kind == "f" and numpy.can_cast(array.dtype, numpy.float64, casting="safe"):
        return array.astype(numpy.float64)
    if kind in "iu":
        if array.dtype.itemsize >= 8:
            limit = numpy.array(_EXACT_INTEGERS, dtype=array.dtype)
            beyond = array > limit
            if kind == "i":
                beyond |= array < -limit
            _refuse_first(name, beyond, array, "lies beyond 2**53, where not every integer is a double")
        return array.astype(numpy.float64)
    raise TypeError(f"{name}: {array.dtype} values, where numbers that float64 holds exactly are needed: "
                    "floats that widen exactly to float64 (float16, float32, float64) or integers")


def _refuse_first(name, offending, array, reason):
    if offending.any():
        index = numpy.unravel_index(numpy.argmax(offending), offending.shape)
        at = f"[{', '.join(map(str, index))}]" if index else ""
        raise ValueError(f"{name}{at} = {array[index]!r} {reason}")
