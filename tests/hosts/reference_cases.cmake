# A build for another platform (32-bit x86, say) against the native 64-bit
# build of the same source: given that build's cases file, this build must
# print the same cases with the same result bits.
set(TARNWICK_REFERENCE_CASES "" CACHE FILEPATH "host_cases.txt written by the native 64-bit build")
if(TARNWICK_REFERENCE_CASES)
    add_test(NAME hosts.reference_cases
             COMMAND ${CMAKE_COMMAND} -DACTUAL=${TARNWICK_HOST_CASES} -DREFERENCE=${TARNWICK_REFERENCE_CASES}
                     -P ${CMAKE_CURRENT_SOURCE_DIR}/compare_cases.cmake)
    set_tests_properties(hosts.reference_cases PROPERTIES FIXTURES_REQUIRED tarnwick_host_cases)
endif()
