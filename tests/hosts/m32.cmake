# 32-bit x86: each library must do its arithmetic in SSE2, never on the x87
# unit (the FLT_EVAL_METHOD check only covers what the compiler promises for
# expressions; this reads the machine code).
if(CMAKE_SIZEOF_VOID_P EQUAL 4 AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86|i[3-6]86|AMD64|x86_64)$"
   AND NOT WIN32 AND NOT APPLE)
    foreach(module Tarnwick TarnwickMany)
        add_test(NAME hosts.m32_no_x87_arithmetic.${module}
                 COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${CMAKE_OBJDUMP} -DLIBRARY=$<TARGET_FILE:${module}>
                         -P ${CMAKE_CURRENT_SOURCE_DIR}/check_no_x87_arithmetic.cmake)
    endforeach()
endif()
