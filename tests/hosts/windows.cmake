# Windows, in the cross build of cmake/mingw-w64-x86_64.cmake: the DLLs'
# import tables, and a Windows program loading Tarnwick.dll under
# wine64 that must reproduce every host case bit for bit. The native build's
# cases file, given as TARNWICK_REFERENCE_CASES, makes those Linux's bits.
if(WIN32)
    foreach(module Tarnwick TarnwickMany)
        add_test(NAME hosts.windows.dll.${module}
                 COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${CMAKE_OBJDUMP} -DLIBRARY=$<TARGET_FILE:${module}>
                         -P ${CMAKE_CURRENT_SOURCE_DIR}/check_windows_dll.cmake)
    endforeach()

    add_executable(tarnwick-windows-host windows_host.c)
    tarnwick_strict_floating_point(tarnwick-windows-host)
    tarnwick_warnings(tarnwick-windows-host)
    add_dependencies(tarnwick-windows-host Tarnwick)

    if(TARNWICK_REFERENCE_CASES)
        set(TARNWICK_WINDOWS_CASES ${TARNWICK_REFERENCE_CASES})
    else()
        set(TARNWICK_WINDOWS_CASES ${TARNWICK_HOST_CASES})
    endif()
    # The emulator runs the program: wine64 is the tool it needs.
    tarnwick_host_test(NAME windows TOOL wine64 PACKAGE wine64
        COMMAND tarnwick-windows-host $<TARGET_FILE:Tarnwick> ${TARNWICK_WINDOWS_CASES})

    # The wine server brought up once before the programs of the host tests
    # and stopped after them; RUN_SERIAL, so that the stop cannot cut short a
    # test suite running under the same server.
    if(CMAKE_CROSSCOMPILING_EMULATOR)
        get_filename_component(wine_directory ${TARNWICK_WINE64} DIRECTORY)
        add_test(NAME hosts.windows.wine_start COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR})
        # Status 1: no server left to stop, it had idled out already.
        add_test(NAME hosts.windows.wine_stop COMMAND sh -c "\"$0\" -k || [ $? -eq 1 ]" ${wine_directory}/wineserver)
        set_tests_properties(hosts.windows.wine_start PROPERTIES FIXTURES_SETUP tarnwick_wine)
        set_tests_properties(hosts.windows.wine_stop PROPERTIES FIXTURES_CLEANUP tarnwick_wine RUN_SERIAL ON
                             ENVIRONMENT WINEPREFIX=${TARNWICK_WINE_PREFIX})
        set_property(TEST hosts.cases hosts.windows APPEND PROPERTY FIXTURES_REQUIRED tarnwick_wine)
    endif()
endif()
