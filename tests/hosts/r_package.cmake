# R CMD INSTALL of the R package into a library under WORK_DIR, from a copy
# (the build writes into the package's folder), against the Tarnwick that
# pkg-config finds on PKG_CONFIG_PATH; then the package's test runner
# (tests/testthat.R, as R CMD check runs it) on the host cases.
#
# -DR= -DSOURCE_DIR=packages/r/tarnwick -DWORK_DIR= -DPKG_CONFIG_PATH= -DCASES=
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR}/library)
file(COPY ${SOURCE_DIR}/ DESTINATION ${WORK_DIR}/source)

set(ENV{PKG_CONFIG_PATH} ${PKG_CONFIG_PATH})
execute_process(COMMAND ${R} CMD INSTALL -l ${WORK_DIR}/library ${WORK_DIR}/source
                COMMAND_ERROR_IS_FATAL ANY)

set(ENV{R_LIBS} ${WORK_DIR}/library)
set(ENV{TARNWICK_HOST_CASES} ${CASES})
execute_process(COMMAND ${R} --vanilla --slave -f testthat.R
                WORKING_DIRECTORY ${WORK_DIR}/source/tests
                COMMAND_ERROR_IS_FATAL ANY)
