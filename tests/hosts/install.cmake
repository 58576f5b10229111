# The installed package: cmake --install into a prefix under the build tree,
# then outside C and C++ consumers built through find_package and through
# pkg-config (the tool this test needs, hence the host test's skip rule).
if(TARNWICK_INSTALL)
    tarnwick_host_test(NAME installed_package TOOL pkg-config PACKAGE pkgconf
        COMMAND ${CMAKE_COMMAND}
                -DBUILD_DIR=${PROJECT_BINARY_DIR} -DCONFIG=$<CONFIG>
                -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/installed_package
                -DSOURCE_DIR=${CMAKE_CURRENT_SOURCE_DIR}/consumer
                -DLIBDIR=${CMAKE_INSTALL_LIBDIR} -DINCLUDEDIR=${CMAKE_INSTALL_INCLUDEDIR}
                -DVERSION=${PROJECT_VERSION} -DPKG_CONFIG=<TOOL>
                -DGENERATOR=${CMAKE_GENERATOR}
                -DC_COMPILER=${CMAKE_C_COMPILER} -DCXX_COMPILER=${CMAKE_CXX_COMPILER}
                "-DC_FLAGS=${CMAKE_C_FLAGS}" "-DCXX_FLAGS=${CMAKE_CXX_FLAGS}"
                "-DEXE_LINKER_FLAGS=${CMAKE_EXE_LINKER_FLAGS}"
                -P ${CMAKE_CURRENT_SOURCE_DIR}/check_installed_package.cmake)
endif()
