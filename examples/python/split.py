"""One evaluation split across processes, or machines, with the single call's bits.

subr(k, t, p, w) is exactly the value of the recursion's count-k subtree at
threshold t. So the top levels of the tree can be expanded here: thresholds by
the same rounded subtractions t - w[k-1], in binary64, which Python floats
are. The 2**depth subtrees at the bottom of those levels go to whatever
map_function distributes them, and their values are combined by the same
formula in the same order, (1 - q) * a + q * b, each product rounded on its
own and then added (Python evaluates each operation separately, never fused).
For real inputs every step is the library's own and the result has its bits.
Where a NaN enters or arises, the combining here is Python's arithmetic, and
which NaN an operation on NaNs returns is then up to the processor and the
compiler that built the interpreter, not pinned as in the library: use the
split for finite p, w and x.

Each worker loads the library named by the environment variable
TARNWICK_LIBRARY, so on a cluster every machine names its own copy.

    python3 split.py /path/to/libTarnwick.so

times one dense call of 34 variables against its split over 2, 4 and 8
processes (concurrent.futures), and over a Dask LocalCluster of 8 processes,
and checks that every split returns the single call's bits.
"""
import concurrent.futures
import functools
import os
import sys
import time

import numpy

import tarnwick


def split_cdf(x, p, w, depth, map_function):
    """subr(len(p), x, p, w), its top depth levels expanded here.

    p and w are C-contiguous float64 numpy arrays of one length n (their
    leading parts go to the workers), depth lies in [0, n): the subtrees
    keep at least one variable. map_function(subtree_value, tasks)
    returns the values of the tasks in their order, as the builtin map,
    concurrent.futures' Executor.map, or a Dask client's map and gather do.
    """
    n = len(p)
    if len(w) != n or not 0 <= depth < n:
        raise ValueError(f"need len(p) == len(w) > depth >= 0, got {len(p)}, {len(w)}, {depth}")
    count = n - depth
    tasks = [(count, t, p[:count], w[:count]) for t in subtree_thresholds(x, w, count)]
    return combine(list(map_function(subtree_value, tasks)), p, count)


def subtree_thresholds(x, w, count):
    """The thresholds of the count-variable subtrees, left to right.

    A node (k, t) has the subtrees (k - 1, t), variable k absent, and
    (k - 1, t - w[k-1]), present: the recursion's own subtraction.
    """
    thresholds = [float(x)]
    for k in range(len(w), count, -1):
        weight = float(w[k - 1])
        thresholds = [u for t in thresholds for u in (t, t - weight)]
    return thresholds


def combine(values, p, count):
    """The root's value from the values of the count-variable subtrees.

    Invariant: before the pass for k, values holds the count-(k-1) subtrees
    in order, so each adjacent pair is a node's (absent, present) children.
    """
    for k in range(count + 1, len(p) + 1):
        q = float(p[k - 1])
        values = [(1.0 - q) * a + q * b for a, b in zip(values[0::2], values[1::2])]
    return values[0]


def dask_map_function(client):
    """A map_function that runs the tasks on the workers of a Dask client.

    pure=False: each call computes afresh rather than reusing the results
    Dask remembers for equal tasks, so that repeated timings mean something.
    """
    def dask_map(function, tasks):
        return client.gather(client.map(function, tasks, pure=False))
    return dask_map


def subtree_value(task):
    """subr of one (count, threshold, p, w) task, in whichever process runs it."""
    count, threshold, p, w = task
    return _library().subr(count, threshold, p, w)


@functools.lru_cache(maxsize=None)
def _library():
    path = os.environ.get("TARNWICK_LIBRARY")
    if path is None:
        raise RuntimeError("set TARNWICK_LIBRARY to the path of libTarnwick.so in every worker")
    return tarnwick.Library(path)


def _bits(value):
    return numpy.float64(value).view(numpy.uint64)


def _seconds(function, repeats=5):
    """The least wall-clock time of repeats calls, and the last result."""
    best = float("inf")
    for _ in range(repeats):
        start = time.perf_counter()
        result = function()
        best = min(best, time.perf_counter() - start)
    return best, result


class _Comparison:
    """Prints each split's time beside the single call's, and whether the bits agree."""

    def __init__(self, single_seconds, single_value):
        self.single_seconds, self.single_value = single_seconds, single_value
        self.all_same = True
        print(f"{'single call':<44} {single_seconds * 1e3:8.1f} ms")

    def split(self, label, x, p, w, depth, map_function):
        seconds, value = _seconds(lambda: split_cdf(x, p, w, depth, map_function))
        same = _bits(value) == _bits(self.single_value)
        self.all_same &= same
        print(f"{label + f', depth {depth}':<44} {seconds * 1e3:8.1f} ms  "
              f"x{self.single_seconds / seconds:5.2f}  {'same bits' if same else 'DIFFERENT BITS'}")


def _started(label, start):
    print(f"{label + ' started in':<44} {(time.perf_counter() - start) * 1e3:8.1f} ms")


def main(library_path):
    # Set before any worker starts: forked and spawned workers inherit it.
    os.environ["TARNWICK_LIBRARY"] = library_path
    n = 34
    rng = numpy.random.default_rng(34)
    p, w = rng.uniform(0, 1, n), rng.uniform(0, 3, n)
    x = float(w.sum()) / 2

    print(f"n = {n}, p ~ U(0, 1), w ~ U(0, 3), x = {x.hex()} (half the total)")
    comparison = _Comparison(*_seconds(lambda: _library().subr(n, x, p, w)))
    comparison.split("this process (builtin map)", x, p, w, 6, map)
    for workers in (2, 4, 8):
        start = time.perf_counter()
        with concurrent.futures.ProcessPoolExecutor(workers) as executor:
            # Every worker started, with the library loaded, before timing.
            list(executor.map(subtree_value, [(1, 0.0, p[:1], w[:1])] * workers))
            _started(f"{workers} processes", start)
            levels = workers.bit_length() - 1  # one subtree per worker
            for depth in (levels, levels + 3):
                comparison.split(f"{workers} processes", x, p, w, depth, executor.map)

    import distributed  # only this demonstration needs Dask
    start = time.perf_counter()
    with distributed.LocalCluster(n_workers=8, threads_per_worker=1, processes=True,
                                  dashboard_address=None) as cluster, \
            distributed.Client(cluster) as client:
        _started("Dask LocalCluster, 8 processes", start)
        comparison.split("Dask LocalCluster, 8 processes", x, p, w, 6, dask_map_function(client))
    return 0 if comparison.all_same else 1


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(f"usage: {sys.argv[0]} /path/to/libTarnwick.so")
    sys.exit(main(sys.argv[1]))
