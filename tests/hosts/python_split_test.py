"""split_cdf of examples/python/split.py against the single call, bit for
bit: dense random inputs of 24 variables, the top 0, 1, 3 and 6 levels
expanded here and the subtrees evaluated in worker processes; once on a Dask
LocalCluster. Then the depth that would leave a subtree without a variable.

Usage: python_split_test.py LIBRARY (examples/python on PYTHONPATH).
"""
import concurrent.futures
import os
import sys

import distributed
import numpy

from python_bits import pattern
import split
import tarnwick


def dense_inputs():
    """(what, x, p, w): real inputs for different strategies of the engine
    (non-dyadic weights of one sign and of both, integer weights), with
    thresholds in the middle of the distribution and on a sum of weights,
    where leaves sit on their comparison boundaries."""
    n = 24
    rng = numpy.random.default_rng(24)
    positive = rng.uniform(0, 3, n)
    mixed = rng.uniform(-1, 3, n)
    integers = rng.integers(1, 6, n).astype(numpy.float64)
    return [
        ("w ~ U(0, 3), x half the total", float(positive.sum()) / 2, rng.uniform(0, 1, n), positive),
        ("w ~ U(-1, 3), x a sum of weights", float(mixed[1::3].sum()), rng.uniform(0, 1, n), mixed),
        ("integer w, x half the total", float(integers.sum()) / 2, rng.uniform(0, 1, n), integers),
    ]


def check(what, depth, x, p, w, map_function, single):
    got = split.split_cdf(x, p, w, depth, map_function)
    if pattern(got) != pattern(single):
        sys.exit(f"{what}, depth {depth}: split {pattern(got)}, single call {pattern(single)}\n"
                 f"  x = {x.hex()}\n  p = {[v.hex() for v in p]}\n  w = {[v.hex() for v in w]}")


def main(library_path):
    os.environ["TARNWICK_LIBRARY"] = library_path  # inherited by the workers
    library = tarnwick.Library(library_path)
    inputs = [(what, x, p, w, library.subr(len(p), x, p, w)) for what, x, p, w in dense_inputs()]

    with concurrent.futures.ProcessPoolExecutor(4) as executor:
        for what, x, p, w, single in inputs:
            for depth in (0, 1, 3, 6):
                check(what, depth, x, p, w, executor.map, single)

    # Worker threads in this process (processes=False) start in a fraction
    # of the time and run the same map and gather as separate processes.
    with distributed.LocalCluster(n_workers=2, threads_per_worker=2, processes=False,
                                  dashboard_address=None) as cluster, \
            distributed.Client(cluster) as client:
        what, x, p, w, single = inputs[0]
        check(f"Dask, {what}", 3, x, p, w, split.dask_map_function(client), single)

    what, x, p, w, _ = inputs[0]
    try:
        split.split_cdf(x, p, w, len(p), map)
    except ValueError:
        pass
    else:
        sys.exit("depth == n accepted: its subtrees would have no variable")
    print(f"{len(inputs)} inputs split at depths 0, 1, 3, 6 over processes and once over Dask: "
          "the single call's bits")


if __name__ == "__main__":
    main(*sys.argv[1:])
