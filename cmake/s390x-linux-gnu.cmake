# Cross build for IBM Z Linux, big-endian (apt-get install g++-s390x-linux-gnu
# qemu-user): cmake --preset s390x, or
#   cmake -S . -B build/s390x --toolchain cmake/s390x-linux-gnu.cmake
set(CMAKE_SYSTEM_PROCESSOR s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
