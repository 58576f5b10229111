# Cross build of Tarnwick.dll for 64-bit Windows with Debian's MinGW-w64 GCC
# (apt-get install g++-mingw-w64-x86-64-posix), its executables run under
# wine64 (apt-get install wine64): cmake --preset mingw, or
#   cmake -S . -B build/mingw --toolchain cmake/mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

# The posix thread model: GCC 12's libstdc++ has std::thread (which the test
# suite uses) only on top of winpthreads. The library itself starts no thread
# and, linked as below, imports nothing of winpthreads either.
set(TARNWICK_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TARNWICK_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TARNWICK_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${TARNWICK_MINGW}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TARNWICK_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Self-contained binaries: the DLL carries its share of libgcc and libstdc++,
# so it imports only system DLLs; the executables are static throughout, so
# they run under wine with nothing but Tarnwick.dll beside them.
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# ctest, and GoogleTest's discovery of the tests, run the executables under
# wine64 (which Debian installs outside PATH, in /usr/lib/wine) in a wine
# prefix of the build tree. The discovery waits for ctest, so that building
# needs no wine.
list(APPEND CMAKE_PROGRAM_PATH /usr/lib/wine)
find_program(TARNWICK_WINE64 wine64)
set(TARNWICK_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine-prefix)
if(TARNWICK_WINE64)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/run-under-wine64 ${TARNWICK_WINE64} ${TARNWICK_WINE_PREFIX})
endif()
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
