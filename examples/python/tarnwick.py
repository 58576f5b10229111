"""Tarnwick from Python through ctypes and numpy.

    import numpy, tarnwick
    library = tarnwick.Library("/path/to/libTarnwick.so")
    p = numpy.array([0.5, 0.25])
    w = numpy.array([1.0, 2.0])
    library.subr(2, 2.5, p, w)   # 0.875
    library.cdf(2, 2.5, p, w)    # the same bits, through the by-reference entry

p and w must be one-dimensional, C-contiguous numpy arrays of float64: they
are handed to the library as they are, without a copy, so that every bit of
every value (NaN payloads too) reaches it unchanged. Anything else raises
TypeError naming the conversion, numpy.ascontiguousarray(a, dtype=numpy.float64).
"""
import ctypes

import numpy

_DOUBLES = numpy.ctypeslib.ndpointer(numpy.float64, ndim=1, flags="C_CONTIGUOUS")


class Library:
    """The two entries of the libTarnwick at path, with their C signatures."""

    def __init__(self, path):
        # An explicit path: ctypes.util.find_library searches only the
        # installed libraries (ldconfig's cache, the compiler's search path)
        # and would miss a freshly built one, or pick up another copy.
        handle = ctypes.CDLL(path)
        # Without restype ctypes takes every result for a C int, and subr's
        # double would come back as whatever the integer return register
        # holds: garbage. Without argtypes a float x is refused, an int x goes
        # into an integer register where subr does not look, and an array of
        # any type or layout would be passed as a bare pointer.
        self._subr = handle.subr
        self._subr.argtypes = [ctypes.c_int, ctypes.c_double, _DOUBLES, _DOUBLES]
        self._subr.restype = ctypes.c_double
        self._cdf = handle.cdf
        self._cdf.argtypes = [ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_double),
                              _DOUBLES, _DOUBLES, ctypes.POINTER(ctypes.c_double)]
        self._cdf.restype = None

    def subr(self, n, x, p, w):
        """P(S <= x) for the first n entries of p and w, by value."""
        _check_arguments(n, p, w)
        return self._subr(n, x, p, w)

    def cdf(self, n, x, p, w):
        """The same bits as subr, through the entry that takes every argument by address."""
        _check_arguments(n, p, w)
        count, threshold, out = ctypes.c_int(n), ctypes.c_double(x), ctypes.c_double()
        self._cdf(ctypes.byref(count), ctypes.byref(threshold), p, w, ctypes.byref(out))
        return out.value


def _check_arguments(n, p, w):
    _check_array("p", p)
    _check_array("w", w)
    # The library reads n entries of each array and trusts the count; ctypes
    # would silently wrap an n outside the C int range.
    if ctypes.c_int(n).value != n:
        raise ValueError(f"n = {n} is outside the range of a C int")
    if not len(p) == len(w) >= n:
        raise ValueError(f"need len(p) == len(w) >= n, got len(p) = {len(p)}, "
                         f"len(w) = {len(w)}, n = {n}")


def _check_array(name, array):
    # The ndpointer of argtypes would refuse the same arrays, but as a
    # ctypes.ArgumentError naming only the argument's position.
    try:
        _DOUBLES.from_param(array)
    except TypeError as error:
        raise TypeError(f"{name}: {error}; pass numpy.ascontiguousarray({name}, "
                        "dtype=numpy.float64)") from None
