"""examples/python/cluster/dask_pvalues.py at a small size: the p-values of
a few partitions of tests on a LocalCluster of two processes, against its
serial loop, bit for bit.

Usage: python_dask_test.py (examples/python/cluster on PYTHONPATH, the
tarnwick package installed).
"""
import sys

import numpy

import dask_pvalues


def main():
    # Three partitions, the last one short: the bag's order across them.
    count = 2 * dask_pvalues.TESTS_PER_PARTITION + 7
    serial = dask_pvalues.serial_pvalues(count)
    values, _ = dask_pvalues.on_cluster(2, count)
    if len(values) != count:
        sys.exit(f"{len(values)} p-values for {count} tests")
    different = numpy.flatnonzero(dask_pvalues.patterns(values) != dask_pvalues.patterns(serial))
    if len(different):
        sys.exit(f"p-values differ from the serial loop's at {different[:5]}: "
                 f"{[float(values[i]).hex() for i in different[:5]]} against "
                 f"{[float(serial[i]).hex() for i in different[:5]]}")
    print(f"{count} p-values on two processes: the serial loop's bits")


if __name__ == "__main__":  # the worker processes import this file too
    main()
