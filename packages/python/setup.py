"""The build records the path of the installed Tarnwick library, found through
its pkg-config file (tarnwick.pc) as a C program's build would find it, in
tarnwick/_installed.py. Everything else is in pyproject.toml."""
import os
import subprocess
import sys

from setuptools import setup
from setuptools.command.build_py import build_py

# The soname: the file the dynamic loader resolves for programs linked
# against this major version, kept across the library's minor releases.
LIBRARY_FILE = "libTarnwick.so.0"


def installed_library():
    pkg_config = os.environ.get("PKG_CONFIG", "pkg-config")
    try:
        found = subprocess.run([pkg_config, "--variable=libdir", "tarnwick"],
                               capture_output=True, text=True)
    except FileNotFoundError:
        sys.exit(f"{pkg_config} not found: install pkg-config (Debian: apt-get install pkgconf)")
    if found.returncode != 0:
        sys.exit("pkg-config finds no tarnwick.pc: install the Tarnwick library first "
                 "(cmake --install build --prefix PREFIX) and point pkg-config at it: "
                 "export PKG_CONFIG_PATH=PREFIX/lib/pkgconfig")
    # tarnwick.pc derives its libdir from its own location (.../pkgconfig/../..).
    path = os.path.normpath(os.path.join(found.stdout.strip(), LIBRARY_FILE))
    if not os.path.exists(path):
        sys.exit(f"tarnwick.pc names {os.path.dirname(path)}, which holds no {LIBRARY_FILE}")
    return path


class BuildWithLibraryPath(build_py):
    def run(self):
        super().run()
        target = os.path.join(self.build_lib, "tarnwick", "_installed.py")
        with open(target, "w") as module:
            module.write('"""Written when the package was built."""\n'
                         f"LIBRARY = {installed_library()!r}\n")


setup(cmdclass={"build_py": BuildWithLibraryPath})
