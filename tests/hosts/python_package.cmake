# pip install --no-build-isolation of the Python package into a virtual
# environment under WORK_DIR that sees Debian's numpy, pytest and setuptools
# (--system-site-packages), from a copy (the build writes into the package's
# folder), offline, against the Tarnwick that pkg-config finds on
# PKG_CONFIG_PATH; then the package's pytest tests on the host cases.
#
# -DPYTHON=/usr/bin/python3 -DSOURCE_DIR=packages/python -DWORK_DIR= -DPKG_CONFIG_PATH= -DCASES=
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
file(COPY ${SOURCE_DIR}/ DESTINATION ${WORK_DIR}/source)
set(python ${WORK_DIR}/venv/bin/python)
execute_process(COMMAND ${PYTHON} -m venv --system-site-packages --without-pip ${WORK_DIR}/venv
                COMMAND_ERROR_IS_FATAL ANY)

set(ENV{PKG_CONFIG_PATH} ${PKG_CONFIG_PATH})
execute_process(COMMAND ${python} -m pip install --no-build-isolation --no-index --no-cache-dir
                        --disable-pip-version-check ${WORK_DIR}/source
                COMMAND_ERROR_IS_FATAL ANY)

# Run from WORK_DIR, so that the import finds the installed package, not its source.
set(ENV{TARNWICK_HOST_CASES} ${CASES})
set(ENV{PYTHONDONTWRITEBYTECODE} 1)
execute_process(COMMAND ${python} -m pytest -p no:cacheprovider ${WORK_DIR}/source/tests
                WORKING_DIRECTORY ${WORK_DIR}
                COMMAND_ERROR_IS_FATAL ANY)
