# Shared part of the cross builds for other Linux processors with Debian's
# cross compilers (g++-<processor>-linux-gnu): the toolchain file of a target
# sets CMAKE_SYSTEM_PROCESSOR and includes this one. The target's libraries
# are those Debian installs in /usr/<processor>-linux-gnu, and its programs,
# the tests among them, run under qemu-user (apt-get install qemu-user) with
# that folder as the root in which the dynamic loader finds them.
set(CMAKE_SYSTEM_NAME Linux)
set(TARNWICK_CROSS_TRIPLE ${CMAKE_SYSTEM_PROCESSOR}-linux-gnu)
set(CMAKE_C_COMPILER ${TARNWICK_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${TARNWICK_CROSS_TRIPLE}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${TARNWICK_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(TARNWICK_QEMU qemu-${CMAKE_SYSTEM_PROCESSOR})
if(TARNWICK_QEMU)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${TARNWICK_QEMU} -L /usr/${TARNWICK_CROSS_TRIPLE})
endif()
