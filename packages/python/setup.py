"""The build records where pkg-config finds the installed TarnwickMany
(tarnwick-many.pc's libdir) in tarnwick/pkg_config_libdir.txt, the last of
the places the package looks at import (tarnwick/_library.py). Everything
else is in pyproject.toml.

The wheel holds Python alone and loads the library through ctypes at
import, so it is py3-none-any: it runs on any platform where TarnwickMany
is installed, found by TARNWICK_LIBRARY or the loader, wherever the
recorded folder is not.
"""
import os
import runpy
import subprocess
import sys

from setuptools import setup
from setuptools.command.build_py import build_py

# The module alone, not the package, which would load the library.
_LIBRARY = runpy.run_path(os.path.join(os.path.dirname(os.path.abspath(__file__)), "src", "tarnwick", "_library.py"))
SONAME, RECORD = _LIBRARY["SONAME"], _LIBRARY["RECORD"]


def pkg_config_libdir():
    pkg_config = os.environ.get("PKG_CONFIG", "pkg-config")
    try:
        found = subprocess.run([pkg_config, "--variable=libdir", "tarnwick-many"], capture_output=True, text=True)
    except FileNotFoundError:
        sys.exit(f"{pkg_config} not found: install pkg-config (Debian: apt-get install pkgconf)")
    if found.returncode != 0:
        sys.exit("pkg-config finds no tarnwick-many.pc: install the Tarnwick library first "
                 "(cmake --install build --prefix PREFIX) and point pkg-config at it: "
                 "export PKG_CONFIG_PATH=PREFIX/lib/pkgconfig")
    # tarnwick-many.pc derives its libdir from its own location (.../pkgconfig/../..).
    libdir = os.path.normpath(found.stdout.strip())
    if not os.path.exists(os.path.join(libdir, SONAME)):
        sys.exit(f"tarnwick-many.pc names {libdir}, which holds no {SONAME}")
    return libdir


class RecordPkgConfigLibdir(build_py):
    def run(self):
        super().run()
        # An editable install imports the package from its source folder.
        folder = os.path.join("src", "tarnwick") if self.editable_mode else os.path.join(self.build_lib, "tarnwick")
        with open(os.path.join(folder, RECORD), "w") as record:
            record.write(pkg_config_libdir() + "\n")


setup(cmdclass={"build_py": RecordPkgConfigLibdir})
