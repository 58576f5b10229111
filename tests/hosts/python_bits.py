"""Results compared as 64-bit patterns, shared by the Python host drivers: ==
would call -0 equal to +0 and a NaN unequal to itself."""
import numpy


def pattern(value):
    """The raw binary64 pattern of value in 16 hex digits."""
    return f"{int(numpy.float64(value).view(numpy.uint64)):016x}"
