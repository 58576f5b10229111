# The Python package as a user installs and tests it: pip install
# --no-build-isolation into a virtual environment under WORK_DIR that sees
# Debian's numpy, pytest, setuptools and distributed (--system-site-packages),
# from a copy of the package (the build writes into its folder), offline,
# against the Tarnwick that pkg-config finds on PKG_CONFIG_PATH; then
# python -m pytest from the copy's folder, on the host cases (the tests
# themselves build a wheel and an editable install); then the Dask example
# on a few tests, against its serial loop (python_dask_test.py).
#
# -DPYTHON=/usr/bin/python3 -DSOURCE_DIR=packages/python -DWORK_DIR= -DPKG_CONFIG_PATH= -DCASES=
# -DDASK_EXAMPLE_DIR=examples/python/cluster
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
file(COPY ${SOURCE_DIR}/ DESTINATION ${WORK_DIR}/source
     PATTERN "*.egg-info" EXCLUDE PATTERN "build" EXCLUDE PATTERN "__pycache__" EXCLUDE
     PATTERN "pkg_config_libdir.txt" EXCLUDE)
set(python ${WORK_DIR}/venv/bin/python)
execute_process(COMMAND ${PYTHON} -m venv --system-site-packages --without-pip ${WORK_DIR}/venv
                COMMAND_ERROR_IS_FATAL ANY)

set(ENV{PKG_CONFIG_PATH} ${PKG_CONFIG_PATH})
set(ENV{PYTHONDONTWRITEBYTECODE} 1)
execute_process(COMMAND ${python} -m pip install --no-build-isolation --no-index --no-cache-dir
                        --disable-pip-version-check ${WORK_DIR}/source
                COMMAND_ERROR_IS_FATAL ANY)

set(ENV{TARNWICK_HOST_CASES} ${CASES})
execute_process(COMMAND ${python} -m pytest -p no:cacheprovider tests
                WORKING_DIRECTORY ${WORK_DIR}/source
                COMMAND_ERROR_IS_FATAL ANY)

set(ENV{PYTHONPATH} ${DASK_EXAMPLE_DIR})
execute_process(COMMAND ${python} ${CMAKE_CURRENT_LIST_DIR}/python_dask_test.py
                WORKING_DIRECTORY ${WORK_DIR}
                COMMAND_ERROR_IS_FATAL ANY)
