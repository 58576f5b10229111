# Fails when a 32-bit x86 library computes anything on the x87 unit. Its
# 80-bit registers would round twice, and the environment guard sets only
# MXCSR, so x87 rounding would also follow the caller's control word. What
# the i386 calling convention itself needs is allowed, and nothing else:
# loads and stores of doubles and floats (exact; fld/fstp carry the return
# value in st(0)), register exchange and conditional moves (selects), the
# constants 0 and 1, and integer loads (exact into the 64-bit significand;
# the store to a double is exact for the integers up to 2^53 the engine
# converts, as i386 has no SSE2 conversion from a 64-bit integer).
execute_process(COMMAND ${OBJDUMP} -d --no-show-raw-insn ${LIBRARY}
                OUTPUT_VARIABLE disassembly RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "objdump -d ${LIBRARY} failed")
endif()
string(REGEX MATCHALL "[0-9a-f]+:\tf[a-z0-9]*[^\n]*" x87 "${disassembly}")
set(arithmetic)
foreach(line IN LISTS x87)
    string(REGEX MATCH "\t(f[a-z0-9]*)" mnemonic "${line}")
    if(NOT CMAKE_MATCH_1 MATCHES "^(fld[sl]?|fstp?[sl]?|fxch|fcmovn?(b|e|be|u)|fild[sl]?l?|fldz|fld1)$")
        list(APPEND arithmetic "${line}")
    endif()
endforeach()
if(arithmetic)
    list(LENGTH arithmetic count)
    list(SUBLIST arithmetic 0 5 first)
    list(JOIN first "\n" first)
    message(FATAL_ERROR "${count} x87 instructions beyond loads, stores and selects in ${LIBRARY}, among them:\n${first}")
endif()
# A call into libm is x87 arithmetic too: its 32-bit x86 build computes on
# x87 (fmax and ldexp, say). The library calls nothing but the C library's
# memory functions.
string(REGEX MATCHALL "<[A-Za-z0-9_.]+@plt>" calls "${disassembly}")
list(REMOVE_DUPLICATES calls)
list(FILTER calls EXCLUDE REGEX "^<(memcpy|memmove|memset|malloc|free|__cxa_finalize)@plt>$")
if(calls)
    list(JOIN calls " " calls)
    message(FATAL_ERROR "${LIBRARY} calls ${calls}, which may compute on x87")
endif()
list(LENGTH x87 count)
message(STATUS "${count} x87 loads, stores and selects in ${LIBRARY}, no x87 arithmetic, no call into libm")
