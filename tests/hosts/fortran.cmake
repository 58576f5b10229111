# Fortran calls both entries through the bind(C) interfaces of
# examples/fortran/tarnwick.f90. Fortran is enabled only where a compiler
# exists, so that the C++ build needs none; without one, hosts.fortran
# reports the skip.
include(CheckLanguage)
check_language(Fortran)
if(CMAKE_Fortran_COMPILER)
    enable_language(Fortran)
    add_executable(tarnwick-host-fortran ${PROJECT_SOURCE_DIR}/examples/fortran/tarnwick.f90 fortran_cases.f90)
    tarnwick_strict_floating_point(tarnwick-host-fortran)
    # tarnwick_warnings' flags are the C family's; these are gfortran's.
    if(CMAKE_Fortran_COMPILER_ID STREQUAL "GNU")
        target_compile_options(tarnwick-host-fortran PRIVATE -std=f2018 -Wall -Wextra -Wpedantic -Wconversion
                                                             -Wimplicit-interface -Wimplicit-procedure)
    endif()
    target_link_libraries(tarnwick-host-fortran PRIVATE Tarnwick::Tarnwick)
    set(TARNWICK_FORTRAN_TOOL ${CMAKE_Fortran_COMPILER})
else()
    set(TARNWICK_FORTRAN_TOOL gfortran)
endif()
tarnwick_host_test(NAME fortran TOOL ${TARNWICK_FORTRAN_TOOL} PACKAGE gfortran
    COMMAND tarnwick-host-fortran ${TARNWICK_HOST_CASES})
if(TARGET tarnwick-host-fortran)
    set_tests_properties(hosts.fortran PROPERTIES ENVIRONMENT
        "TSAN_OPTIONS=suppressions=${CMAKE_CURRENT_SOURCE_DIR}/fortran_tsan_suppressions.txt")
endif()
