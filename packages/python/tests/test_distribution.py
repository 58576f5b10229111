"""The four functions against the recursion's bits, the distribution and
the quantiles' definitions; the rules for NaN, shapes, dtypes and invalid
parameters; the GIL released during a call. Results are compared as bit
patterns: == calls -0 equal to +0 and a NaN unequal to itself."""
import itertools
import os
import threading
import time
from fractions import Fraction

import numpy
import pytest

import tarnwick

P, W = [0.5, 0.25], [1, 2]
TAILS = [tarnwick.cdf, tarnwick.sf]
QUANTILES = [tarnwick.ppf, tarnwick.isf]


def patterns(values):
    return numpy.asarray(values, dtype=numpy.float64).view(numpy.uint64).tolist()


def hexes(values):
    return [float(v).hex() for v in numpy.ravel(values)]


def recursion(tail, x, p, w):
    """The recursion as tarnwick.h and tarnwick_many.h write it, for x not
    NaN: Python rounds every operation to binary64 on its own, unfused."""
    if not p:
        return float((x >= 0) == (tail is tarnwick.cdf))
    if len(p) == 1:
        below, between, above = (0.0, 1 - p[0], 1.0) if tail is tarnwick.cdf else (1.0, p[0], 0.0)
        return below if x < 0 else above if x >= w[0] else between
    q = p[-1]
    return (1 - q) * recursion(tail, x, p[:-1], w[:-1]) + q * recursion(tail, x - w[-1], p[:-1], w[:-1])


def as_distribution(p, w):
    """The variables the package evaluates: one of probability 0 and weight
    0 put first where w[0] < 0."""
    return ([0.0] + p, [0.0] + w) if w and w[0] < 0 else (p, w)


def random_variables(rng):
    """(p, w) of 0 to 8 variables, rich in the values where a leaf or a
    product is decided by its last bit: p of 0, 1, the least subnormal,
    1 - 2**-53, -0; w of -0, 0.1, negative (the first too), huge."""
    n = int(rng.integers(0, 9))
    p_pool = [0.0, -0.0, 1.0, 5e-324, 1 - 2**-53, 0.5, 0.1, 0.3]
    w_pool = [0.0, -0.0, 1.0, 2.0, 3.0, 0.1, 0.7, -0.7, -2.0, 1e300, 5e-324]
    p = [float(rng.choice(p_pool)) if rng.random() < 0.4 else float(rng.random()) for _ in range(n)]
    w = [float(rng.choice(w_pool)) for _ in range(n)]
    return p, w


def thresholds(rng, w):
    """Sums of subsets of w (where the leaves jump), their neighbours, the
    infinities and both zeros."""
    sums = [float(sum(w[i] for i in range(len(w)) if rng.random() < 0.5)) for _ in range(4)]
    neighbours = [float(numpy.nextafter(s, direction)) for s in sums[:2] for direction in (-numpy.inf, numpy.inf)]
    return sums + neighbours + [-numpy.inf, numpy.inf, -0.0, 0.0, float(rng.uniform(-3, 5))]


@pytest.mark.parametrize("tail", TAILS, ids=["cdf", "sf"])
def test_both_tails_have_the_recursions_bits(tail):
    rng = numpy.random.default_rng(2027)
    for _ in range(60):
        p, w = random_variables(rng)
        x = thresholds(rng, w)
        expected = [recursion(tail, t, *as_distribution(p, w)) for t in x]
        got = tail(x, p, w)
        assert patterns(got) == patterns(expected), f"p = {hexes(p)}, w = {hexes(w)}, x = {hexes(x)}"


def read_host_cases():
    """(line, x, p, w, subr's result) for each case tarnwick-host-cases wrote
    to the file TARNWICK_HOST_CASES names whose variables are a distribution
    and whose x is not NaN: those where the package returns subr's bits."""
    path = os.environ.get("TARNWICK_HOST_CASES")
    if not path:
        pytest.skip("TARNWICK_HOST_CASES names no cases file")
    cases = []
    with open(path) as lines:
        for line in lines:
            fields = line.split()
            n = int(fields[0])
            values = numpy.array([int(f, 16) for f in fields[1:]], dtype=numpy.uint64).view(numpy.float64)
            x, p, w, expected = values[0], values[1:1 + n], values[1 + n:1 + 2 * n], values[-1]
            if (not numpy.isnan(x) and numpy.all((p >= 0) & (p <= 1)) and numpy.all(numpy.isfinite(w))
                    and not (n and w[0] < 0)):
                cases.append((line.strip(), x, p, w, expected))
    assert cases, f"no case of a distribution in {path}"
    return cases


def test_the_lower_tail_has_subrs_bits_on_the_host_cases():
    for line, x, p, w, expected in read_host_cases():
        assert patterns(tarnwick.cdf(x, p, w)) == patterns(expected), line


def exact_lower_tail(x, p, w):
    """P(S <= x) over all 2**n outcomes, in rationals."""
    total = Fraction(0)
    for present in itertools.product((False, True), repeat=len(p)):
        if sum(Fraction(wi) for wi, b in zip(w, present) if b) <= Fraction(x):
            chance = Fraction(1)
            for pi, b in zip(p, present):
                chance *= Fraction(pi) if b else 1 - Fraction(pi)
            total += chance
    return total


@pytest.mark.parametrize("p, w", [
    ([0.5, 0.3], [-1, 2]),
    ([0.3, 0.8, 0.1, 0.6, 0.45, 0.9], [-1.5, 2, -0.25, 3, 1, -4]),
], ids=["two", "six of both signs"])
def test_a_negative_first_weight_gives_the_distribution(p, w):
    # Dyadic weights: the recursion's subtractions are exact, so its only
    # error is the rounding the accuracy bound allows, 3 * n ulps for n
    # variables (here n + 1: the variable put first).
    bound = Fraction(3 * (len(p) + 1), 2**53)
    sums = sorted({float(sum(c)) for k in range(len(w) + 1) for c in itertools.combinations(w, k)})
    x = sums + [s + 0.125 for s in sums] + [sums[0] - 1]
    lower, upper = tarnwick.cdf(x, p, w), tarnwick.sf(x, p, w)
    for t, got_lower, got_upper in zip(x, lower, upper):
        exact = exact_lower_tail(t, p, w)
        assert abs(Fraction(got_lower) - exact) <= bound * exact, f"cdf at {t.hex()}"
        assert abs(Fraction(got_upper) - (1 - exact)) <= bound * (1 - exact), f"sf at {t.hex()}"


QUANTILE_VARIABLES = [
    (P, W),
    ([0.3, 0.8, 0.1, 0.6], None),
    ([0.3, 0.8, 0.1, 0.6, 0.45], [-1.5, 2, -0.25, 3, 1]),
    ([0.2, 0.7, 1e-9, 0.5], [0.1, 0.1, 0.3, 0.7]),
]


@pytest.mark.parametrize("p, w", QUANTILE_VARIABLES, ids=["documented", "Poisson binomial", "negative first", "0.1s"])
def test_the_quantiles_are_the_least_thresholds_that_reach_their_levels(p, w):
    support = numpy.array([-numpy.inf, 0.0, 0.1, 0.3, 0.5, 1.0, 2.5, 4.0])
    levels = numpy.concatenate(([0.0, 5e-324, 1e-300, 0.1, 0.25, 0.5, 1 - 2**-53, 1.0],
                                tarnwick.cdf(support, p, w), tarnwick.sf(support, p, w)))
    lower, upper = tarnwick.ppf(levels, p, w), tarnwick.isf(levels, p, w)
    for q, at_lower, at_upper in zip(levels.tolist(), lower.tolist(), upper.tolist()):
        below_lower = numpy.nextafter(at_lower, -numpy.inf)
        if q == 0:
            assert tarnwick.cdf(at_lower, p, w) > 0 and tarnwick.cdf(below_lower, p, w) == 0, "ppf(0)"
        else:
            assert tarnwick.cdf(at_lower, p, w) >= q > tarnwick.cdf(below_lower, p, w), f"ppf({q.hex()})"
        below_upper = numpy.nextafter(at_upper, -numpy.inf)
        if q == 1:
            assert tarnwick.sf(at_upper, p, w) < 1 and tarnwick.sf(below_upper, p, w) == 1, "isf(1)"
        else:
            assert tarnwick.sf(at_upper, p, w) <= q < tarnwick.sf(below_upper, p, w), f"isf({q.hex()})"
        for answer in (at_lower, at_upper):
            assert answer != 0 or patterns(answer) == patterns(0.0), f"-0 at level {q.hex()}"


@pytest.mark.parametrize("quantile", QUANTILES, ids=["ppf", "isf"])
def test_levels_outside_the_unit_interval_give_nan(quantile):
    assert numpy.isnan(quantile([-5e-324, 1 + 2**-52, -numpy.inf, numpy.inf], P, W)).all()


@pytest.mark.parametrize("function", TAILS + QUANTILES, ids=["cdf", "sf", "ppf", "isf"])
def test_a_nan_gives_itself_back_in_its_place(function):
    payload = numpy.array([0x7FF800000000BEEF], dtype=numpy.uint64).view(numpy.float64)[0]
    values = numpy.array([payload, 0.5, -numpy.nan, 1.0])
    got = function(values, P, W)
    assert patterns(got[[0, 2]]) == patterns(values[[0, 2]])
    assert patterns(got[[1, 3]]) == patterns(function(values[[1, 3]], P, W))
    assert patterns(function(payload, P, W)) == patterns(payload)


@pytest.mark.parametrize("x, shape", [
    ([0.5, 1.5, 2.5], (3,)),
    (numpy.arange(6.0).reshape(2, 3) / 2, (2, 3)),
    (numpy.arange(12.0).reshape(3, 4)[:, ::2].T, (2, 3)),  # neither C nor Fortran order
    ([], (0,)),
    (numpy.zeros((2, 0)), (2, 0)),
])
def test_an_array_gives_an_array_of_its_shape(x, shape):
    got = tarnwick.cdf(x, P, W)
    assert isinstance(got, numpy.ndarray) and got.dtype == numpy.float64 and got.shape == shape
    assert patterns(got.ravel()) == patterns([tarnwick.cdf(t, P, W) for t in numpy.ravel(x).tolist()])


@pytest.mark.parametrize("x", [2.5, numpy.float64(2.5), numpy.array(2.5), numpy.float32(2.5), 2])
def test_a_scalar_gives_a_float(x):
    got = tarnwick.cdf(x, P, W)
    assert type(got) is float and patterns(got) == patterns(0.875)  # P(S <= 2.5) = 1 - P(S = 3) = 1 - 1/8


def test_no_variables_is_the_empty_sum():
    x = [-1.0, -0.0, 0.0, 1.0]
    assert patterns(tarnwick.cdf(x, [], [])) == patterns([0, 1, 1, 1])
    assert patterns(tarnwick.sf(x, [])) == patterns([1, 0, 0, 0])


def test_w_none_means_every_weight_one():
    p = [0.3, 0.8, 0.1]
    assert patterns(tarnwick.sf([0, 1, 2], p)) == patterns(tarnwick.sf([0, 1, 2], p, [1.0, 1.0, 1.0]))


WIDENING = {
    "float16": lambda a: numpy.asarray(a, dtype=numpy.float16),
    "float32": lambda a: numpy.asarray(a, dtype=numpy.float32),
    "big-endian float64": lambda a: numpy.asarray(a, dtype=">f8"),
    "big-endian float32": lambda a: numpy.asarray(a, dtype=">f4"),
    "int8": lambda a: numpy.asarray(a, dtype=numpy.int8),
    "uint16": lambda a: numpy.asarray(a, dtype=numpy.uint16),
    "int64": lambda a: numpy.asarray(a, dtype=numpy.int64),
}


@pytest.mark.parametrize("argument", ["x", "w"])
@pytest.mark.parametrize("dtype", WIDENING)
def test_every_dtype_that_holds_the_values_exactly_is_taken(dtype, argument):
    # Small integers and halves: exact in every dtype of the table.
    args = {"x": [0, 1, 2, 3], "p": [0.5, 0.25], "w": [1, 2]}
    expected = tarnwick.sf(*(numpy.asarray(args[k], dtype=numpy.float64) for k in "xpw"))
    args[argument] = WIDENING[dtype](args[argument])
    assert patterns(tarnwick.sf(args["x"], args["p"], args["w"])) == patterns(expected)


def test_float32_probabilities_are_taken_as_they_widen():
    p32 = numpy.array([0.1, 0.7], dtype=numpy.float32)
    assert patterns(tarnwick.cdf(1.5, p32, W)) == patterns(tarnwick.cdf(1.5, p32.astype(numpy.float64), W))


REFUSED_TYPES = [
    ("booleans", [True, False]),
    ("complex", [1 + 0j, 2 + 0j]),
    ("strings", ["1", "2"]),
    ("objects", [None, None]),
] + ([("long double", numpy.ones(2, dtype=numpy.longdouble))]
     if numpy.finfo(numpy.longdouble).nmant > 52 else [])


@pytest.mark.parametrize("argument", ["x", "p", "w"])
@pytest.mark.parametrize("what, value", REFUSED_TYPES, ids=[what for what, _ in REFUSED_TYPES])
def test_values_that_are_not_real_numbers_are_refused(what, value, argument):
    args = {"x": [1.0, 2.0], "p": P, "w": W, argument: value}
    with pytest.raises(TypeError, match=f"^{argument}: "):
        tarnwick.cdf(args["x"], args["p"], args["w"])


@pytest.mark.parametrize("function", TAILS + QUANTILES, ids=["cdf", "sf", "ppf", "isf"])
@pytest.mark.parametrize("x, p, w, message", [
    (1, [0.5, numpy.nan], W, r"p\[1\] = nan is not a probability"),
    (1, [numpy.inf, 0.5], W, r"p\[0\] = inf is not a probability"),
    (1, [0.5, -numpy.inf], W, r"p\[1\] = -inf is not a probability"),
    (1, [0.5, -5e-324], W, r"p\[1\] = -5e-324 is not a probability"),
    (1, [1 + 2**-52, 0.5], W, r"p\[0\] = 1.0000000000000002 is not a probability"),
    (1, P, [numpy.nan, 2], r"w\[0\] = nan is not finite"),
    (1, P, [1, numpy.inf], r"w\[1\] = inf is not finite"),
    (1, P, [-numpy.inf, 2], r"w\[0\] = -inf is not finite"),
    (1, P, [1], "of one length"),
    (1, [[0.5, 0.25]], [[1, 2]], "p is one-dimensional"),
    (1, 0.5, 1, "p is one-dimensional"),
    (1, P, [[1, 2]], "w is one-dimensional"),
    ([0, 2**53 + 1], P, W, r"[xq]\[1\] = 9007199254740993 lies beyond 2\*\*53"),
    (1, P, numpy.array([1, 2**64 - 1], dtype=numpy.uint64), r"w\[1\] = 18446744073709551615 lies beyond"),
], ids=["NaN p", "infinite p", "-inf p", "p below 0", "p above 1", "NaN w", "infinite w", "-inf w",
        "lengths", "p 2-D", "p scalar", "w 2-D", "int64 past 2**53", "uint64 past 2**53"])
def test_invalid_parameters_name_the_argument_and_the_first_index(function, x, p, w, message):
    with pytest.raises(ValueError, match=message):
        function(x, p, w)


def test_other_threads_run_python_during_a_call():
    # 38 real weights: one dense evaluation of some 0.1 s. Were the GIL held
    # through the call, this thread could not wake in its middle third.
    rng = numpy.random.default_rng(38)
    p, w = rng.uniform(0, 1, 38), rng.uniform(0, 3, 38)
    call = []

    def long_call():
        start = time.perf_counter()
        tarnwick.sf(w.sum() / 2, p, w)
        call.extend((start, time.perf_counter()))

    worker = threading.Thread(target=long_call)
    wakes = []
    worker.start()
    while worker.is_alive():
        time.sleep(0.001)
        wakes.append(time.perf_counter())
    worker.join()
    start, end = call
    third = (end - start) / 3
    assert any(start + third < t < end - third for t in wakes), f"no wake in a call of {end - start:.3f} s"
