# The R and Python packages of packages/, each installed as a user installs
# it: the library installed into a prefix (hosts.packages_prefix), the package
# finding it there through pkg-config. Everything lands under the build
# folder; the package's own tests then check it on the host cases.
if(NOT TARNWICK_INSTALL OR CMAKE_CXX_FLAGS MATCHES "-fsanitize=" OR CMAKE_SIZEOF_VOID_P EQUAL 4)
    # R and the Python interpreter are 64-bit uninstrumented processes (see
    # r.cmake): the packages belong to the plain 64-bit builds.
    return()
endif()

set(TARNWICK_PACKAGES_DIR ${CMAKE_CURRENT_BINARY_DIR}/packages)
set(TARNWICK_PACKAGES_PREFIX ${TARNWICK_PACKAGES_DIR}/prefix)
add_test(NAME hosts.packages_prefix
         COMMAND ${CMAKE_COMMAND} --install ${PROJECT_BINARY_DIR} --prefix ${TARNWICK_PACKAGES_PREFIX}
                 $<$<BOOL:$<CONFIG>>:--config$<SEMICOLON>$<CONFIG>>
         COMMAND_EXPAND_LISTS)
set_tests_properties(hosts.packages_prefix PROPERTIES FIXTURES_SETUP tarnwick_packages_prefix)

# tarnwick_package_tool(name program probe...): TARNWICK_TOOL_<name> is set
# to program where the probe command succeeds and pkg-config is there (both
# packages find the library through it); otherwise tarnwick_host_test finds
# no tool of the descriptive name and reports the packages to install.
function(tarnwick_package_tool name program)
    unset(TARNWICK_TOOL_${name} CACHE)
    find_program(TARNWICK_PKG_CONFIG pkg-config)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
    if(TARNWICK_PKG_CONFIG AND status EQUAL 0)
        set(TARNWICK_TOOL_${name} ${program} CACHE FILEPATH "${program}, able to build and test its package")
    endif()
endfunction()

set(TARNWICK_PACKAGE_SETTINGS -DPKG_CONFIG_PATH=${TARNWICK_PACKAGES_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig
    -DCASES=${TARNWICK_HOST_CASES})

# R CMD check --as-cran also wants checkbashisms (for configure and cleanup)
# and tidy (for the HTML help): without either it is incomplete.
find_program(TARNWICK_R R)
tarnwick_package_tool(r_package ${TARNWICK_R} ${TARNWICK_R} --vanilla --slave
                      -e "library(testthat)" -e "stopifnot(nzchar(Sys.which(c('checkbashisms', 'tidy'))))")
tarnwick_host_test(NAME r_package TOOL "R with testthat, checkbashisms, tidy and pkg-config"
    PACKAGE "r-base-core r-cran-testthat devscripts tidy pkgconf"
    COMMAND ${CMAKE_COMMAND} -DR=<TOOL> -DSOURCE_DIR=${PROJECT_SOURCE_DIR}/packages/r/tarnwick
            -DWORK_DIR=${TARNWICK_PACKAGES_DIR}/r
            ${TARNWICK_PACKAGE_SETTINGS} -P ${CMAKE_CURRENT_SOURCE_DIR}/r_package.cmake)

# Debian's interpreter, as for the Python hosts (python.cmake).
tarnwick_package_tool(python_package /usr/bin/python3
                      /usr/bin/python3 -c "import numpy, pytest, setuptools, pip, wheel, distributed")
tarnwick_host_test(NAME python_package TOOL "/usr/bin/python3 with pytest, pip, setuptools and distributed, and pkg-config"
    PACKAGE "python3-numpy python3-pytest python3-pip python3-setuptools python3-wheel python3-distributed pkgconf"
    COMMAND ${CMAKE_COMMAND} -DPYTHON=<TOOL> -DSOURCE_DIR=${PROJECT_SOURCE_DIR}/packages/python
            -DWORK_DIR=${TARNWICK_PACKAGES_DIR}/python
            -DDASK_EXAMPLE_DIR=${PROJECT_SOURCE_DIR}/examples/python/cluster
            ${TARNWICK_PACKAGE_SETTINGS} -P ${CMAKE_CURRENT_SOURCE_DIR}/python_package.cmake)

foreach(name IN ITEMS r_package python_package)
    if(TARNWICK_TOOL_${name})
        set_property(TEST hosts.${name} APPEND PROPERTY FIXTURES_REQUIRED tarnwick_packages_prefix)
    endif()
endforeach()
