# R calls the library through .C, with the functions of examples/r/tarnwick.R:
# hosts.r takes every case through them, hosts.r_example runs the example as
# a script. --vanilla keeps a user's profile and saved workspace out.
set(TARNWICK_R_EXAMPLE ${PROJECT_SOURCE_DIR}/examples/r/tarnwick.R)
if(CMAKE_CXX_FLAGS MATCHES "-fsanitize=" OR CMAKE_SIZEOF_VOID_P EQUAL 4)
    # R is a 64-bit, uninstrumented process: it cannot load a 32-bit library,
    # and an instrumented one loads only into a process whose sanitizer
    # runtime came first (ThreadSanitizer's, preloaded, crashes even
    # /bin/true). These belong to the plain 64-bit builds.
    return()
endif()

tarnwick_host_test(NAME r TOOL Rscript PACKAGE r-base-core
    COMMAND <TOOL> --vanilla ${CMAKE_CURRENT_SOURCE_DIR}/r_cases.R
            ${TARNWICK_R_EXAMPLE} $<TARGET_FILE:Tarnwick> ${TARNWICK_HOST_CASES})
tarnwick_host_test(NAME r_example TOOL Rscript PACKAGE r-base-core
    COMMAND <TOOL> --vanilla ${TARNWICK_R_EXAMPLE} $<TARGET_FILE:Tarnwick>)
if(TARNWICK_TOOL_r_example)
    set_tests_properties(hosts.r_example PROPERTIES PASS_REGULAR_EXPRESSION
        "x = 0, 1, 2\\.5, NaN: 0\\.375 0\\.75 0\\.875 0\\.5 \n.*the double 2: 1 ")
endif()
