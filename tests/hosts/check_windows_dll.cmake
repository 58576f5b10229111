# A module's DLL as a Windows host loads it: imports from system DLLs only
# (the C and C++ runtimes of MinGW are linked in, so none has to sit beside
# it). tests/boundary/check_export_table.cmake checks its export table.
execute_process(COMMAND ${OBJDUMP} -p ${LIBRARY} OUTPUT_VARIABLE headers RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "objdump -p ${LIBRARY} failed")
endif()

string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${headers}")
string(REPLACE "DLL Name: " "" imports "${imports}")
foreach(dll IN LISTS imports)
    if(NOT dll MATCHES "^(KERNEL32\\.dll|msvcrt\\.dll|api-ms-win-crt-[a-z0-9-]+\\.dll)$")
        message(FATAL_ERROR "${LIBRARY} imports ${dll}, not a system DLL")
    endif()
endforeach()
message(STATUS "imports ${imports}")
