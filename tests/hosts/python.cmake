# Python hosts: hosts.python takes every case through both entries of
# examples/python/tarnwick.py (ctypes and numpy), hosts.python_split checks
# examples/python/split.py's evaluation spread over worker processes.
if(CMAKE_CXX_FLAGS MATCHES "-fsanitize=" OR CMAKE_SIZEOF_VOID_P EQUAL 4)
    # The interpreter is 64-bit and not instrumented (a 32-bit library does not
    # load into it at all); an instrumented library loads only
    # with the sanitizer's runtime preloaded, which serves AddressSanitizer but
    # crashes the interpreter at start for ThreadSanitizer. These belong to
    # the uninstrumented builds, as for R.
    return()
endif()

# Debian's /usr/bin/python3, with numpy and distributed from apt: a python3
# earlier on PATH (pyenv, a virtualenv) may have neither, so the interpreter
# is chosen here, not by a search. tarnwick_host_test runs a test when this
# check has put the interpreter into its TARNWICK_TOOL_<name>; otherwise it
# finds no program of the descriptive TOOL name and reports the package.
function(tarnwick_debian_python name modules)
    unset(TARNWICK_TOOL_${name} CACHE)
    execute_process(COMMAND /usr/bin/python3 -c "import ${modules}"
                    RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
    if(status EQUAL 0)
        set(TARNWICK_TOOL_${name} /usr/bin/python3 CACHE FILEPATH "Debian's python3 with ${modules}")
    endif()
endfunction()

tarnwick_debian_python(python "numpy")
tarnwick_host_test(NAME python TOOL "/usr/bin/python3 with numpy" PACKAGE python3-numpy
                   COMMAND <TOOL> ${CMAKE_CURRENT_SOURCE_DIR}/python_host.py
                           $<TARGET_FILE:Tarnwick> ${TARNWICK_HOST_CASES})

tarnwick_debian_python(python_split "numpy, distributed")
tarnwick_host_test(NAME python_split TOOL "/usr/bin/python3 with distributed" PACKAGE "python3-numpy python3-distributed"
                   COMMAND <TOOL> ${CMAKE_CURRENT_SOURCE_DIR}/python_split_test.py
                           $<TARGET_FILE:Tarnwick>)

# The drivers import the examples as they are; no bytecode is written into
# the source tree.
set_tests_properties(hosts.python hosts.python_split PROPERTIES
                     ENVIRONMENT "PYTHONPATH=${PROJECT_SOURCE_DIR}/examples/python;PYTHONDONTWRITEBYTECODE=1")
