"""P(S <= x) for S = sum(w[i] * B[i]), B[i] ~ Bernoulli(p[i]) independent, as
the Tarnwick library computes it, to the bit.

    import tarnwick
    tarnwick.cdf([0, 1, 2.5], [0.5, 0.25], [1, 2])   # array([0.375, 0.75 , 0.875])
    tarnwick.cdf(2.5, [0.5, 0.25], [1, 2])           # 0.875

The library is the one pkg-config found when the package was installed, or
the file named by the environment variable TARNWICK_LIBRARY, read at the
first call.
"""
import ctypes
import functools
import os

import numpy

from . import _installed

__all__ = ["cdf"]

_C_INT_MAX = 2**31 - 1
_DOUBLE_POINTER = ctypes.POINTER(ctypes.c_double)


def cdf(x, p, w):
    """P(S <= t) for every threshold t in x: a float for a scalar x, else a
    float64 array of x's shape.

    x, p and w hold real numbers: float64 values, passed on bit for bit
    (NaN payloads included) whatever the array's layout, or integers, taken
    as the doubles they convert to. p and w are one-dimensional, of one
    length n, the number of variables; n = 0 is the empty sum S = 0.
    """
    p, w = _values("p", p), _values("w", w)
    if p.ndim != 1 or w.ndim != 1:
        raise ValueError(f"p and w must be one-dimensional, got {p.ndim} and {w.ndim} dimensions")
    if len(p) != len(w):
        raise ValueError(f"need len(p) == len(w), got len(p) = {len(p)}, len(w) = {len(w)}")
    if len(p) > _C_INT_MAX:
        raise ValueError(f"{len(p)} variables: the library counts them in a C int (at most {_C_INT_MAX})")
    thresholds = _values("x", x)
    # Contiguous copies of float64 arrays copy bytes; the library reads them in place.
    p, w = numpy.ascontiguousarray(p), numpy.ascontiguousarray(w)
    p_pointer, w_pointer = p.ctypes.data_as(_DOUBLE_POINTER), w.ctypes.data_as(_DOUBLE_POINTER)
    subr = _library_subr()
    results = numpy.array([subr(len(p), t, p_pointer, w_pointer) for t in thresholds.ravel().tolist()],
                          dtype=numpy.float64).reshape(thresholds.shape)
    return float(results) if results.ndim == 0 else results


def _values(name, value):
    """value as a float64 array: float64 as it is, integers converted.

    Anything else would change on the way: float32 and long double round or
    widen (a NaN's payload with them), complex numbers lose a part, booleans
    and strings are not numbers.
    """
    array = numpy.asarray(value)
    if array.dtype == numpy.float64:
        return array
    if array.dtype.kind in "iu":
        return array.astype(numpy.float64)
    raise TypeError(f"{name}: {array.dtype} values, where float64 or integers are needed; "
                    f"pass numpy.asarray({name}, dtype=numpy.float64) to convert")


@functools.lru_cache(maxsize=None)
def _library_subr():
    """The library's subr with its C signature: without restype ctypes would
    read the double result as an int, without argtypes pass x as an int."""
    path = os.environ.get("TARNWICK_LIBRARY")
    origin = "TARNWICK_LIBRARY"
    if not path:
        path, origin = _installed.LIBRARY, "found by pkg-config when tarnwick was installed"
    try:
        library = ctypes.CDLL(path)
    except OSError as error:
        raise OSError(f"cannot load the Tarnwick library {path} ({origin}): {error}") from None
    subr = library.subr
    subr.argtypes = [ctypes.c_int, ctypes.c_double, _DOUBLE_POINTER, _DOUBLE_POINTER]
    subr.restype = ctypes.c_double
    return subr
