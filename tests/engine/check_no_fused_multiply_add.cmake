# Fails when the library's machine code holds any fused multiply-add: each
# product of the recursion must be rounded before it is added. The scan
# first proves that it knows PROCESSOR's fused instructions: in CANARY, built
# with contraction on, it must find one in every function.
if(PROCESSOR MATCHES "^(x86_64|AMD64|i[3-6]86|x86)$")
    # FMA3 and AVX-512 (vfmadd132sd, vfnmsub231pd, vfmaddsub213pd, ...), FMA4.
    set(fused_mnemonic "vfn?m(add|sub)[0-9a-z]*")
elseif(PROCESSOR MATCHES "^(aarch64|arm64|ARM64)$")
    # Scalar fmadd fmsub fnmadd fnmsub; vector fmla fmls; SVE's fmad fmsb
    # fnmla fnmls and the rest; half-precision widening fmlal fmlsl.
    set(fused_mnemonic "fn?m(add|sub|ad|sb|la|ls)|fml[as]l2?")
elseif(PROCESSOR MATCHES "^s390x$")
    # Binary madbr madb msdbr msdb (maebr ... in single precision), hex
    # floating point mad madr ..., vector vfmadb wfmadb vfmsdb vfnmadb ...
    # and vfma with an element-size operand; not vfmax.
    set(fused_mnemonic "m[as][de]b?r?|[vw]fn?m[as]([sdx]b)?")
else()
    message(FATAL_ERROR "the fused multiply-add instructions of ${PROCESSOR} are not known here")
endif()
set(fused_instruction "[\t ](${fused_mnemonic})[\t ][^\n]*")

function(disassemble file result)
    execute_process(COMMAND ${OBJDUMP} -d --no-show-raw-insn ${file}
                    OUTPUT_VARIABLE disassembly RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "objdump -d ${file} failed")
    endif()
    set(${result} "${disassembly}" PARENT_SCOPE)
endfunction()

# A function of objdump's output: its header line, then its instructions up
# to the blank line that ends it.
foreach(object IN LISTS CANARY)
    disassemble(${object} disassembly)
    string(REGEX MATCHALL "<tarnwick_canary_[a-z]+>:\n([^\n]+\n)*" functions "${disassembly}")
    if(NOT functions)
        message(FATAL_ERROR "no canary function in ${object}")
    endif()
    foreach(function IN LISTS functions)
        if(NOT function MATCHES "${fused_instruction}")
            message(FATAL_ERROR "the scan recognises no fused multiply-add of ${PROCESSOR} in the canary ${function}")
        endif()
    endforeach()
endforeach()

disassemble(${LIBRARY} disassembly)
string(REGEX MATCHALL "${fused_instruction}" fused "${disassembly}")
if(fused)
    list(LENGTH fused count)
    list(SUBLIST fused 0 5 first)
    message(FATAL_ERROR "${count} fused multiply-add instructions in ${LIBRARY}, among them:\n${first}")
endif()
message(STATUS "no fused multiply-add in ${LIBRARY}")
