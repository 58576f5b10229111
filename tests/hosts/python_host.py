"""Every host case through both entries of examples/python/tarnwick.py, bit
for bit, then the argument errors the module documents.

Usage: python_host.py LIBRARY CASES (examples/python on PYTHONPATH).
"""
import sys

import numpy

from python_bits import pattern
import tarnwick


def read_cases(path):
    """(line, n, x, p, w, expected) per line, the values as numpy views of
    the patterns, so that NaN payloads and signalling NaNs arrive intact."""
    with open(path) as lines:
        for line in lines:
            fields = line.split()
            n = int(fields[0])
            values = numpy.array([int(f, 16) for f in fields[1:]], dtype=numpy.uint64).view(numpy.float64)
            yield line.strip(), n, values[0], values[1:1 + n], values[1 + n:1 + 2 * n], values[1 + 2 * n]


def check_cases(library, path):
    count = 0
    for line, n, x, p, w, expected in read_cases(path):
        for entry in (library.subr, library.cdf):
            got = entry(n, x, p, w)
            if pattern(got) != pattern(expected):
                sys.exit(f"{entry.__name__} mismatch on case\n  {line}\n"
                         f"  got {pattern(got)}, expected {pattern(expected)}")
        count += 1
    if count == 0:
        sys.exit(f"no cases in {path}")
    return count


def check_errors(library):
    p, w = numpy.array([0.5, 0.25]), numpy.array([1.0, 2.0])
    fix = "numpy.ascontiguousarray({}, dtype=numpy.float64)"
    cases = [  # what is wrong, n, p, w, the error, text its message must hold
        ("p not contiguous", 2, numpy.arange(4.0)[::2], w, TypeError, fix.format("p")),
        ("w of float32", 2, p, w.astype(numpy.float32), TypeError, fix.format("w")),
        ("p a list", 2, [0.5, 0.25], w, TypeError, fix.format("p")),
        ("p shorter than w", 1, p[:1], w, ValueError, "len(p) == len(w) >= n"),
        ("n beyond the arrays", 3, p, w, ValueError, "len(p) == len(w) >= n"),
        ("n that a C int would wrap to 2", 2 - 2**32, p, w, ValueError, "C int"),
    ]
    for what, n, p_arg, w_arg, error, text in cases:
        for entry in (library.subr, library.cdf):
            try:
                entry(n, 2.5, p_arg, w_arg)
            except error as raised:
                if text not in str(raised):
                    sys.exit(f"{entry.__name__}, {what}: message {str(raised)!r} lacks {text!r}")
            else:
                sys.exit(f"{entry.__name__}, {what}: no {error.__name__} raised")
    return len(cases)


def main(library_path, cases_path):
    library = tarnwick.Library(library_path)
    cases = check_cases(library, cases_path)
    errors = check_errors(library)
    print(f"{cases} cases through subr and cdf, {errors} argument errors raised as documented")


if __name__ == "__main__":
    main(*sys.argv[1:])
