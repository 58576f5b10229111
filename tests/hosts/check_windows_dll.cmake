# Tarnwick.dll as a Windows host sees it: an export table of exactly cdf at
# ordinal 1 and subr at ordinal 2, and imports from system DLLs only (the C
# and C++ runtimes of MinGW are linked in, so none has to sit beside it).
execute_process(COMMAND ${OBJDUMP} -p ${LIBRARY} OUTPUT_VARIABLE headers RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "objdump -p ${LIBRARY} failed")
endif()

# objdump numbers the name pointer table by unbiased ordinal: a function's
# ordinal is its index plus the ordinal base.
if(NOT headers MATCHES "Ordinal Base[ \t]+([0-9]+)")
    message(FATAL_ERROR "${LIBRARY} has no export table")
endif()
set(base ${CMAKE_MATCH_1})
if(NOT headers MATCHES "Export Address Table[ \t]+([0-9a-fA-F]+)")
    message(FATAL_ERROR "no export address table count in objdump's output")
endif()
math(EXPR address_count "0x${CMAKE_MATCH_1}")
string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table\n(\t\\[ *[0-9]+\\] [^\n]+\n)*" table "${headers}")
string(REGEX MATCHALL "\\[ *[0-9]+\\] [^\n]+" entries "${table}")
set(exports "")
foreach(entry IN LISTS entries)
    string(REGEX MATCH "\\[ *([0-9]+)\\] (.+)" _ "${entry}")
    math(EXPR ordinal "${CMAKE_MATCH_1} + ${base}")
    list(APPEND exports "${CMAKE_MATCH_2}=${ordinal}")
endforeach()
list(SORT exports)
if(NOT exports STREQUAL "cdf=1;subr=2" OR NOT address_count EQUAL 2)
    message(FATAL_ERROR "${LIBRARY} exports '${exports}' in ${address_count} slots, not exactly cdf=1;subr=2")
endif()

string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${headers}")
string(REPLACE "DLL Name: " "" imports "${imports}")
foreach(dll IN LISTS imports)
    if(NOT dll MATCHES "^(KERNEL32\\.dll|msvcrt\\.dll|api-ms-win-crt-[a-z0-9-]+\\.dll)$")
        message(FATAL_ERROR "${LIBRARY} imports ${dll}, not a system DLL")
    endif()
endforeach()
message(STATUS "exports ${exports}; imports ${imports}")
