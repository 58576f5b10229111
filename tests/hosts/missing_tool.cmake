# Reports the package to install: as a skip (the test's
# SKIP_REGULAR_EXPRESSION matches), or as a failure where every host is
# required.
if(DEFINED ENV{TARNWICK_REQUIRE_ALL_HOSTS})
    message(FATAL_ERROR "${TOOL} not found: apt-get install ${PACKAGE}")
endif()
message("skipped: ${TOOL} not found; apt-get install ${PACKAGE}")
