"""The p-values of many independent tests on a Dask cluster, one call of
tarnwick.sf each, with the bits of a serial loop.

A test is (p, w, x): n variables present with probabilities p, adding the
integer weights w (a weighted burden score, say), and an observed score s.
S takes integer values, so its p-value P(S >= s) is P(S > s - 1), sf at
x = s - 1, computed as the upper tail itself: a p-value of 1e-30 keeps its
digits. The tests come in partitions, partition k made from the seed
(SEED, k) as a real job would read one file of them, so that every worker
makes its own and the serial loop makes the same.

    python3 dask_pvalues.py [COUNT [WORKERS ...]]

times the serial loop and a LocalCluster of each number of WORKERS
processes (default 1 2 4 8) on COUNT tests (default 100 000), three runs
each, and fails unless every run returns the serial loop's bits. The
tarnwick package must be installed (packages/python). This file has a
folder of its own: beside examples/python/tarnwick.py, that module would
be imported here and in every worker in the package's place.
"""
import sys
import time

import dask.bag
import distributed
import numpy

import tarnwick

SEED = 2026
TESTS_PER_PARTITION = 2_000


def tests_of_partition(k, count):
    """count tests of 1 to 200 variables, each score drawn from its own model."""
    rng = numpy.random.default_rng([SEED, k])
    tests = []
    for _ in range(count):
        n = int(rng.integers(1, 201))
        p = rng.uniform(0, 0.3, n)
        w = rng.integers(1, 6, n).astype(numpy.float64)
        score = float(w @ (rng.random(n) < p))
        tests.append((p, w, score - 1))
    return tests


def pvalue(test):
    p, w, x = test
    return tarnwick.sf(x, p, w)


def partitions(count):
    """(k, size) for the partitions that hold count tests."""
    full, rest = divmod(count, TESTS_PER_PARTITION)
    return [(k, TESTS_PER_PARTITION) for k in range(full)] + ([(full, rest)] if rest else [])


def serial_pvalues(count):
    return [pvalue(test) for k, size in partitions(count) for test in tests_of_partition(k, size)]


def dask_pvalues(count):
    """On the current Dask client: the same p-values in the same order."""
    parts = partitions(count)
    bag = dask.bag.from_sequence(parts, npartitions=len(parts))
    return bag.map(lambda part: tests_of_partition(*part)).flatten().map(pvalue).compute()


def patterns(values):
    return numpy.asarray(values, dtype=numpy.float64).view(numpy.uint64)


def on_cluster(workers, count):
    """The p-values on a fresh LocalCluster of workers processes, and the
    seconds they took once every worker had loaded the library. A cluster
    may still hold results under their keys when the same bag is computed
    again, and would skip their work: each run has a cluster of its own."""
    with distributed.LocalCluster(n_workers=workers, threads_per_worker=1, processes=True,
                                  dashboard_address=None) as cluster, distributed.Client(cluster) as client:
        client.run(lambda: tarnwick.sf(0, [0.5]))
        start = time.perf_counter()
        values = dask_pvalues(count)
        return values, time.perf_counter() - start


def main(count=100_000, *worker_counts):
    count = int(count)
    worker_counts = [int(k) for k in worker_counts] or [1, 2, 4, 8]
    times = []
    for _ in range(3):
        start = time.perf_counter()
        serial = serial_pvalues(count)
        times.append(time.perf_counter() - start)
    print(f"{count} tests, smallest p-value {min(serial):.3g}; serial loop: {seconds(times)}")
    for workers in worker_counts:
        times = []
        for _ in range(3):
            values, elapsed = on_cluster(workers, count)
            if not numpy.array_equal(patterns(values), patterns(serial)):
                sys.exit(f"{workers} processes: p-values differ from the serial loop's")
            times.append(elapsed)
        print(f"{workers} processes: {seconds(times)}, the serial loop's bits")


def seconds(times):
    return ", ".join(f"{t:.2f}" for t in times) + " s"


if __name__ == "__main__":  # the worker processes import this file too
    main(*sys.argv[1:])
