"""The installed TarnwickMany library, found when the package is imported.

Three places, in this order:
 1. the file the environment variable TARNWICK_LIBRARY names;
 2. the dynamic loader's own search for the soname (LD_LIBRARY_PATH, the
    ldconfig cache, /usr/lib ...), as for any program linked against it;
 3. the library directory pkg-config reported when the package was built,
    recorded in pkg_config_libdir.txt beside this module: on the machine
    that built it, a prefix outside the loader's search still works.
A wheel built on one machine thus works on another where the library is
installed elsewhere, once the loader or TARNWICK_LIBRARY can find it there.
"""
import ctypes
import os
import sys

SONAME = {"win32": "TarnwickMany.dll", "darwin": "libTarnwickMany.0.dylib"}.get(sys.platform,
                                                                                 "libTarnwickMany.so.0")
RECORD = "pkg_config_libdir.txt"

DOUBLES = ctypes.POINTER(ctypes.c_double)
# int entry(int n, const double *p, const double *w, ptrdiff_t m, const double *in, double *out)
_SIGNATURE = [ctypes.c_int, DOUBLES, DOUBLES, ctypes.c_ssize_t, DOUBLES, DOUBLES]
_ENTRIES = ("tarnwick_cdf_many", "tarnwick_sf_many", "tarnwick_quantile_many", "tarnwick_upper_quantile_many")
# TARNWICK_OK; the other codes (TARNWICK_NO_MEMORY, TARNWICK_TOO_MANY) say the
# working memory could not be had, and nothing was written.
OK = 0


def _recorded_libdir():
    try:
        with open(os.path.join(os.path.dirname(__file__), RECORD)) as recorded:
            return recorded.read().strip()
    except FileNotFoundError:
        return None


def _candidates():
    """(what to pass to the loader, where it comes from), in the order tried."""
    named = os.environ.get("TARNWICK_LIBRARY")
    if named:
        return [(named, "TARNWICK_LIBRARY")]
    candidates = [(SONAME, "the loader's search")]
    libdir = _recorded_libdir()
    if libdir:
        candidates.append((os.path.join(libdir, SONAME), "the libdir pkg-config found when tarnwick was built"))
    return candidates


def load():
    """The library's four entries with their C signatures, by name.

    ctypes.CDLL (not PyDLL) releases the GIL for the length of each call.
    """
    failures = []
    for path, origin in _candidates():
        try:
            library = ctypes.CDLL(path)
        except OSError as error:
            failures.append(f"  {path} ({origin}): {error}")
            continue
        entries = {}
        for name in _ENTRIES:
            entry = getattr(library, name)
            entry.argtypes, entry.restype = _SIGNATURE, ctypes.c_int
            entries[name] = entry
        return entries
    raise ImportError("cannot load the TarnwickMany library; tried\n" + "\n".join(failures) +
                      "\nInstall it (cmake --install), put its folder on the loader's path "
                      "(LD_LIBRARY_PATH), or name the file in TARNWICK_LIBRARY.")
