# Compile options of the project's own targets, applied per target (PRIVATE)
# so that a consumer's CMAKE_CXX_FLAGS (say -O3 -march=native -ffast-math)
# cannot change a single bit of a result.

# Each operation rounded to binary64 on its own: no contraction into fused
# multiply-add (GCC fuses a*b+c whenever the target has FMA, even around
# intrinsics), no fast-math, and SSE2 rather than x87 on 32-bit x86, whose
# extended precision double-rounds. Every target that computes or checks a
# result takes this, tests and benchmarks included.
function(tarnwick_strict_floating_point target)
    if(MSVC)
        target_compile_options(${target} PRIVATE /fp:precise)
    else()
        target_compile_options(${target} PRIVATE -fno-fast-math -ffp-contract=off)
        if(CMAKE_SIZEOF_VOID_P EQUAL 4 AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86|i[3-6]86|AMD64|x86_64)$")
            target_compile_options(${target} PRIVATE -msse2 -mfpmath=sse)
        endif()
    endif()
endfunction()

function(tarnwick_warnings target)
    if(MSVC)
        target_compile_options(${target} PRIVATE /W4)
    else()
        target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
                                                 -Wsign-conversion -Wdouble-promotion -Wcast-qual)
    endif()
endfunction()

include(CheckCXXCompilerFlag)
# Frames sized at run time (the lattice row, the walk's levels) probe every
# page they take, so a call given too little stack faults at the guard page
# instead of writing past it. Windows compilers probe frames larger than a
# page themselves (__chkstk), and MinGW-w64 GCC 12 fails with an internal
# error on the flag beside a run-time sized frame, so it is not asked there.
# GCC for AArch64 probes every 64 KiB, assuming a guard region that large;
# a thread's guard is one page, so it is told to probe every 4 KiB.
if(NOT WIN32)
    check_cxx_compiler_flag(-fstack-clash-protection TARNWICK_HAS_STACK_CLASH_PROTECTION)
    check_cxx_compiler_flag(--param=stack-clash-protection-guard-size=12 TARNWICK_HAS_STACK_CLASH_GUARD_SIZE)
endif()

# Loops start on a 32-byte boundary, the instruction fetch window of current
# x86 cores, so that a kernel's loop spans as few windows as its length
# allows wherever the linker places the function (bench/README.md).
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86|i[3-6]86|AMD64|x86_64)$")
    check_cxx_compiler_flag(-falign-loops=32 TARNWICK_HAS_ALIGN_LOOPS)
endif()

# The library itself: no exceptions or RTTI, so nothing needs the C++ runtime
# at load time, and hidden symbols so that only the two entries are exported.
function(tarnwick_library_options target)
    tarnwick_strict_floating_point(${target})
    tarnwick_warnings(${target})
    target_compile_features(${target} PRIVATE cxx_std_17)
    set_target_properties(${target} PROPERTIES
        CXX_EXTENSIONS OFF
        CXX_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN ON
        POSITION_INDEPENDENT_CODE ON)
    if(MSVC)
        target_compile_options(${target} PRIVATE /EHs-c- /GR-)
    else()
        target_compile_options(${target} PRIVATE -fno-exceptions -fno-rtti)
    endif()
    if(TARNWICK_HAS_ALIGN_LOOPS)
        target_compile_options(${target} PRIVATE -falign-loops=32)
    endif()
    if(TARNWICK_HAS_STACK_CLASH_PROTECTION)
        target_compile_options(${target} PRIVATE -fstack-clash-protection)
        if(TARNWICK_HAS_STACK_CLASH_GUARD_SIZE AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64|ARM64)$")
            target_compile_options(${target} PRIVATE --param=stack-clash-protection-guard-size=12)
        endif()
    endif()
endfunction()
