# Loading the library needs no C++ runtime: nothing of libstdc++ or
# libgcc_s is referenced, so neither may be among its NEEDED entries.
execute_process(COMMAND ${OBJDUMP} -p ${LIBRARY} OUTPUT_VARIABLE headers RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "objdump -p ${LIBRARY} failed")
endif()
string(REGEX MATCHALL "NEEDED +[^\n]+" needed "${headers}")
foreach(entry IN LISTS needed)
    if(entry MATCHES "libstdc\\+\\+|libc\\+\\+|libgcc_s")
        message(FATAL_ERROR "${LIBRARY} needs a C++ runtime: ${entry}")
    endif()
endforeach()
message(STATUS "${needed}")
