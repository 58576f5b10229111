# R CMD check --as-cran of the R package, as CRAN checks a submission: the
# tarball R CMD build makes from a copy (building writes into the package's
# folder), against the Tarnwick that pkg-config finds on PKG_CONFIG_PATH.
# The check installs the package and runs its testthat tests on the host
# cases; this passes only on "Status: OK", no ERROR, WARNING or NOTE.
#
# Switched off, because only the environment would fail them: the PDF
# manual (--no-manual: it needs LaTeX; the Rd files are still checked, and
# their HTML validated with tidy), the system clock's check against a time
# server (_R_CHECK_SYSTEM_CLOCK_: the files' timestamps are still compared
# with the local clock) and the remote part of the CRAN incoming check
# (_R_CHECK_CRAN_INCOMING_REMOTE_: it asks CRAN whether the package is new,
# which it always is).
#
# -DR= -DSOURCE_DIR=packages/r/tarnwick -DWORK_DIR= -DPKG_CONFIG_PATH= -DCASES=
file(REMOVE_RECURSE ${WORK_DIR})
file(COPY ${SOURCE_DIR}/ DESTINATION ${WORK_DIR}/source)

set(ENV{PKG_CONFIG_PATH} ${PKG_CONFIG_PATH})
set(ENV{TARNWICK_HOST_CASES} ${CASES})
set(ENV{_R_CHECK_SYSTEM_CLOCK_} false)
set(ENV{_R_CHECK_CRAN_INCOMING_REMOTE_} false)

execute_process(COMMAND ${R} CMD build --no-manual source WORKING_DIRECTORY ${WORK_DIR}
                COMMAND_ERROR_IS_FATAL ANY)
file(GLOB tarball ${WORK_DIR}/tarnwick_*.tar.gz)
execute_process(COMMAND ${R} CMD check --as-cran --no-manual ${tarball}
                WORKING_DIRECTORY ${WORK_DIR} OUTPUT_VARIABLE report ERROR_VARIABLE report)
message("${report}")
if(NOT report MATCHES "\nStatus: OK\n")
    file(GLOB failed_tests ${WORK_DIR}/tarnwick.Rcheck/tests/*.Rout.fail)
    foreach(log IN LISTS failed_tests)
        file(READ ${log} text)
        message("${log}:\n${text}")
    endforeach()
    message(FATAL_ERROR "R CMD check --as-cran reported more than Status: OK")
endif()
