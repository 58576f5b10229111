# Fails when the library's machine code holds any fused multiply-add: each
# product of the recursion must be rounded before it is added.
execute_process(COMMAND ${OBJDUMP} -d --no-show-raw-insn ${LIBRARY}
                OUTPUT_VARIABLE disassembly RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "objdump -d ${LIBRARY} failed")
endif()
# x86 FMA3/FMA4 (vfmadd..., vfnmsub..., vfmaddsub...), AArch64 and others.
string(REGEX MATCHALL "[\t ](v?fn?m(add|sub)[a-z0-9]*|fml[as][a-z0-9.]*)[\t ][^\n]*" fused "${disassembly}")
if(fused)
    list(LENGTH fused count)
    list(SUBLIST fused 0 5 first)
    message(FATAL_ERROR "${count} fused multiply-add instructions in ${LIBRARY}, among them:\n${first}")
endif()
message(STATUS "no fused multiply-add in ${LIBRARY}")
