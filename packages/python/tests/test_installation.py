"""The package as it is installed and travels, each time in a fresh
interpreter: a wheel installed after the library it was built against has
moved, an editable install imported from the package's own folder, and the
error when the library named is not there. pkg-config must find
tarnwick-many (PKG_CONFIG_PATH), as for installing the package."""
import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

import pytest

import tarnwick

PACKAGE = Path(__file__).resolve().parents[1]
PIP = [sys.executable, "-m", "pip", "--disable-pip-version-check", "--no-cache-dir"]
OFFLINE = ["--no-build-isolation", "--no-index", "--no-deps"]
# What a fresh interpreter reports: the version, the package's file, and
# the bits of sf on the documented variables.
REPORT = ("import tarnwick; print(tarnwick.__version__, tarnwick.__file__, "
          "*(v.hex() for v in tarnwick.sf([0, 1, 2.5], [0.5, 0.25], [1, 2]).tolist()))")


def expected_report_values():
    return [v.hex() for v in tarnwick.sf([0, 1, 2.5], [0.5, 0.25], [1, 2]).tolist()]


def run(command, cwd, **environment):
    """command's output, run with the library found only where environment
    says (TARNWICK_LIBRARY and LD_LIBRARY_PATH are cleared otherwise)."""
    env = {k: v for k, v in os.environ.items() if k not in ("TARNWICK_LIBRARY", "LD_LIBRARY_PATH")}
    done = subprocess.run(command, cwd=cwd, env={**env, **environment}, capture_output=True, text=True)
    assert done.returncode == 0, f"{command} failed:\n{done.stdout}\n{done.stderr}"
    return done.stdout


def source_copy(destination):
    """The package's sources, without what earlier builds left in them."""
    shutil.copytree(PACKAGE, destination, ignore=shutil.ignore_patterns(
        "*.egg-info", "build", "__pycache__", ".pytest_cache", "pkg_config_libdir.txt"))
    return destination


def installed_libdir():
    found = subprocess.run([os.environ.get("PKG_CONFIG", "pkg-config"), "--variable=libdir", "tarnwick-many"],
                           capture_output=True, text=True)
    assert found.returncode == 0, "pkg-config finds no tarnwick-many.pc: export PKG_CONFIG_PATH=PREFIX/lib/pkgconfig"
    return Path(found.stdout.strip())


def copy_of_the_library(prefix):
    """The installed TarnwickMany and its relocatable tarnwick-many.pc under
    prefix/lib."""
    libdir = installed_libdir()
    (prefix / "lib" / "pkgconfig").mkdir(parents=True)
    for library in libdir.glob("libTarnwickMany.so*"):
        shutil.copy2(library, prefix / "lib", follow_symlinks=False)
    shutil.copy2(libdir / "pkgconfig" / "tarnwick-many.pc", prefix / "lib" / "pkgconfig")


@pytest.mark.skipif(not sys.platform.startswith("linux"), reason="moves an ELF library and its LD_LIBRARY_PATH")
def test_a_wheel_works_where_the_library_has_moved(tmp_path):
    first, second = tmp_path / "first", tmp_path / "second"
    copy_of_the_library(first)
    run(PIP + ["wheel", *OFFLINE, "--wheel-dir", str(tmp_path / "wheels"), str(source_copy(tmp_path / "source"))],
        cwd=tmp_path, PKG_CONFIG_PATH=str(first / "lib" / "pkgconfig"))
    # Python alone, the library loaded through ctypes: a wheel for any platform.
    [wheel] = (tmp_path / "wheels").glob("tarnwick-*-py3-none-any.whl")
    run(PIP + ["install", *OFFLINE, "--target", str(tmp_path / "site"), str(wheel)], cwd=tmp_path)
    first.rename(second)

    for environment in ({"LD_LIBRARY_PATH": str(second / "lib")},
                        {"TARNWICK_LIBRARY": str(second / "lib" / "libTarnwickMany.so.0")}):
        version, module, *values = run([sys.executable, "-c", REPORT], cwd=tmp_path,
                                       PYTHONPATH=str(tmp_path / "site"), **environment).split()
        assert Path(module).is_relative_to(tmp_path / "site"), module
        assert values == expected_report_values(), environment


def test_an_editable_install_imports_from_the_package_folder(tmp_path):
    # A virtual environment of this interpreter that sees its system's
    # packages (numpy, pip, setuptools), as the README installs.
    source = source_copy(tmp_path / "source")
    run([sys.executable, "-m", "venv", "--system-site-packages", "--without-pip", str(tmp_path / "venv")],
        cwd=tmp_path)
    python = str(tmp_path / "venv" / "bin" / "python")
    run([python, "-m", "pip", "--disable-pip-version-check", "install", *OFFLINE, "--editable", str(source)],
        cwd=tmp_path)
    version, module, *values = run([python, "-c", REPORT], cwd=source).split()
    assert Path(module) == source / "src" / "tarnwick" / "__init__.py"
    assert version == re.search(r'^version = "(.+)"$', (source / "pyproject.toml").read_text(), re.M)[1]
    assert values == expected_report_values()


def test_a_library_not_there_fails_the_import_naming_it(tmp_path):
    missing = tmp_path / "libTarnwickMany.so.0"
    done = subprocess.run([sys.executable, "-c", "import tarnwick"], capture_output=True, text=True,
                          env={**os.environ, "TARNWICK_LIBRARY": str(missing)})
    assert done.returncode != 0 and f"{missing} (TARNWICK_LIBRARY)" in done.stderr, done.stderr
