"""The installed package against the library's own results, compared as bit
patterns: == calls -0 equal to 0 and a NaN unequal to itself."""
import os
import subprocess
import sys

import numpy
import pytest

import tarnwick

P, W = [0.5, 0.25], [1, 2]
DOCUMENTED = {-0.1: 0.0, 0: 0.375, 0.5: 0.375, 1: 0.75, 1.5: 0.75, 2: 0.875, 2.5: 0.875, 3: 1.0}


def patterns(values):
    return numpy.asarray(values, dtype=numpy.float64).view(numpy.uint64).tolist()


def read_host_cases():
    """(line, x, p, w, expected) per line of the cases file tarnwick-host-cases
    wrote, named by TARNWICK_HOST_CASES (the build's test sets it): the
    values as views of their patterns, so that NaN payloads arrive intact."""
    path = os.environ.get("TARNWICK_HOST_CASES")
    if not path:
        pytest.skip("TARNWICK_HOST_CASES names no cases file")
    cases = []
    with open(path) as lines:
        for line in lines:
            fields = line.split()
            n = int(fields[0])
            values = numpy.array([int(f, 16) for f in fields[1:]], dtype=numpy.uint64).view(numpy.float64)
            cases.append((line.strip(), values[0], values[1:1 + n], values[1 + n:1 + 2 * n], values[-1]))
    assert cases, f"no cases in {path}"
    return cases


def strided(array):
    """The values of array as a view with a stride of two doubles."""
    interleaved = numpy.zeros(2 * len(array))
    interleaved[::2] = array
    return interleaved[::2]


@pytest.mark.parametrize("layout", [numpy.asarray, strided, lambda a: a.tolist()],
                         ids=["contiguous", "strided", "list"])
def test_every_host_case_has_the_library_bits(layout):
    for line, x, p, w, expected in read_host_cases():
        got = tarnwick.cdf(x, layout(p), layout(w))
        assert patterns(got) == patterns(expected), line


@pytest.mark.parametrize("x, shape", [
    (list(DOCUMENTED), (8,)),
    (numpy.array(list(DOCUMENTED)).reshape(2, 4), (2, 4)),
    (numpy.array([0, 1, 2, 3], dtype=numpy.int32), (4,)),
    ([], (0,)),
])
def test_thresholds_in_an_array_give_an_array_of_their_shape(x, shape):
    got = tarnwick.cdf(x, P, W)
    assert isinstance(got, numpy.ndarray) and got.dtype == numpy.float64 and got.shape == shape
    expected = [DOCUMENTED[t] for t in numpy.ravel(x).tolist()]
    assert patterns(got.ravel()) == patterns(expected)


@pytest.mark.parametrize("x", [2.5, 2, numpy.float64(2.5), numpy.array(2.5)])
def test_a_scalar_threshold_gives_a_float(x):
    got = tarnwick.cdf(x, P, W)
    assert type(got) is float and patterns(got) == patterns(0.875)


def test_no_variables_is_the_empty_sum():
    assert patterns(tarnwick.cdf([-1.0, -0.0, 0.0, 1.0], [], [])) == patterns([0, 1, 1, 1])
    assert numpy.isnan(tarnwick.cdf(numpy.nan, [], []))


def zero_stride_doubles(count):
    """count doubles without the memory for them: every entry is one value."""
    return numpy.lib.stride_tricks.as_strided(numpy.zeros(1), shape=(count,), strides=(0,))


@pytest.mark.parametrize("what, x, p, w, error, text", [
    ("p of float32", 1, numpy.array(P, dtype=numpy.float32), W, TypeError,
     "numpy.asarray(p, dtype=numpy.float64)"),
    ("w complex", 1, P, [1, 2j], TypeError, "numpy.asarray(w, dtype=numpy.float64)"),
    ("p of booleans", 1, [True, False], W, TypeError, "p: bool values"),
    ("x a string", "1", P, W, TypeError, "x: <U1 values"),
    ("x None", None, P, W, TypeError, "x: object values"),
    ("p two-dimensional", 1, [P], W, ValueError, "one-dimensional"),
    ("p a scalar", 1, 0.5, [1], ValueError, "one-dimensional"),
    ("p shorter than w", 1, P[:1], W, ValueError, "len(p) == len(w)"),
    ("more variables than a C int counts", 1, zero_stride_doubles(2**31), zero_stride_doubles(2**31),
     ValueError, "C int"),
])
def test_arguments_the_library_would_misread_are_refused(what, x, p, w, error, text):
    with pytest.raises(error) as raised:
        tarnwick.cdf(x, p, w)
    assert text in str(raised.value), what


def test_tarnwick_library_names_the_library_to_load(tmp_path):
    missing = tmp_path / "libTarnwick.so.0"
    run = subprocess.run([sys.executable, "-c", "import tarnwick; tarnwick.cdf(0, [], [])"],
                         env={**os.environ, "TARNWICK_LIBRARY": str(missing)},
                         capture_output=True, text=True)
    assert run.returncode != 0
    assert f"cannot load the Tarnwick library {missing} (TARNWICK_LIBRARY)" in run.stderr
