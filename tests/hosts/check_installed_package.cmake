# Installs the build into a fresh prefix and builds outside consumers against
# it, once through the CMake package and once through pkg-config, for both
# modules; each must run and print the documented 0.875. A consumer asking
# for version 1.0 must be refused.
#
# -DBUILD_DIR= -DCONFIG= -DWORK_DIR= -DSOURCE_DIR=tests/hosts/consumer
# -DLIBDIR= -DINCLUDEDIR= (relative to the prefix) -DVERSION=
# -DPKG_CONFIG= -DGENERATOR= -DC_COMPILER= -DCXX_COMPILER= -DC_FLAGS=
# -DCXX_FLAGS= -DEXE_LINKER_FLAGS= (the build's own, so that a -m32 or
# sanitizer build is consumed by a program of its kind)

function(run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT status EQUAL 0)
        string(REPLACE ";" " " command "${ARGN}")
        message(FATAL_ERROR "${command} failed:\n${output}")
    endif()
endfunction()

function(expect_documented_result label)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE error)
    if(NOT status EQUAL 0 OR NOT output STREQUAL "0.875\n")
        message(FATAL_ERROR "${label}: exit ${status}, printed '${output}', expected 0.875\n${error}")
    endif()
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)
if(CONFIG)
    set(config_option --config ${CONFIG})
endif()
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix} ${config_option})

set(consumer_settings -G ${GENERATOR} -DCMAKE_BUILD_TYPE=${CONFIG} -DCMAKE_PREFIX_PATH=${prefix}
    -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
    -DCMAKE_C_FLAGS=${C_FLAGS} -DCMAKE_CXX_FLAGS=${CXX_FLAGS} -DCMAKE_EXE_LINKER_FLAGS=${EXE_LINKER_FLAGS})

# CMake: the rpath CMake gives the consumer in its build tree finds the
# library; nothing else is set.
set(cmake_consumer ${WORK_DIR}/cmake-consumer)
run(${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${cmake_consumer} ${consumer_settings}
    -DTARNWICK_EXPECTED_INCLUDE_DIR=${prefix}/${INCLUDEDIR})
run(${CMAKE_COMMAND} --build ${cmake_consumer} ${config_option})
foreach(program consumer-c consumer-cxx consumer-many)
    file(GLOB_RECURSE executable ${cmake_consumer}/${program} ${cmake_consumer}/${program}.exe)
    expect_documented_result("${program} (find_package)" ${executable})
endforeach()

execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR}/later_major -B ${WORK_DIR}/later-major ${consumer_settings}
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(status EQUAL 0 OR NOT output MATCHES "considered but not accepted.*version: ${VERSION}")
    message(FATAL_ERROR "find_package(Tarnwick 1.0) should refuse version ${VERSION}:\n${output}")
endif()

# pkg-config: flags for the C compiler, the library found at run time
# through LD_LIBRARY_PATH as a plain make-based build would.
set(ENV{PKG_CONFIG_PATH} ${prefix}/${LIBDIR}/pkgconfig)
execute_process(COMMAND ${PKG_CONFIG} --modversion tarnwick OUTPUT_VARIABLE pc_version OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT pc_version STREQUAL VERSION)
    message(FATAL_ERROR "pkg-config --modversion tarnwick gave '${pc_version}', expected ${VERSION}")
endif()
foreach(module IN ITEMS "tarnwick;consumer.c" "tarnwick-many;consumer_many.c")
    list(GET module 0 pc_module)
    list(GET module 1 source)
    execute_process(COMMAND ${PKG_CONFIG} --cflags --libs ${pc_module} RESULT_VARIABLE status
                    OUTPUT_VARIABLE pc_flags OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "pkg-config --cflags --libs ${pc_module} failed")
    endif()
    separate_arguments(pc_flags UNIX_COMMAND "${pc_flags}")
    separate_arguments(c_flags UNIX_COMMAND "${C_FLAGS} ${EXE_LINKER_FLAGS}")
    set(pkg_config_consumer ${WORK_DIR}/${pc_module}-pkgconfig)
    run(${C_COMPILER} ${c_flags} ${SOURCE_DIR}/${source} ${pc_flags} -o ${pkg_config_consumer})
    expect_documented_result("${source} (pkg-config ${pc_module})"
        ${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${prefix}/${LIBDIR} ${pkg_config_consumer})
endforeach()
