include(CMakePackageConfigHelpers)

install(TARGETS Tarnwick TarnwickMany EXPORT TarnwickTargets
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
    PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

set(TARNWICK_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Tarnwick)
install(EXPORT TarnwickTargets NAMESPACE Tarnwick:: DESTINATION ${TARNWICK_CMAKE_DIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/TarnwickConfig.cmake.in
    ${PROJECT_BINARY_DIR}/TarnwickConfig.cmake
    INSTALL_DESTINATION ${TARNWICK_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/TarnwickConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/TarnwickConfig.cmake ${PROJECT_BINARY_DIR}/TarnwickConfigVersion.cmake
    DESTINATION ${TARNWICK_CMAKE_DIR})

# pkg-config, for builds without CMake: cc app.c $(pkg-config --cflags --libs
# tarnwick), or tarnwick-many for the companion module.
set(TARNWICK_PKGCONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
file(RELATIVE_PATH TARNWICK_PC_PREFIX_FROM_PCFILEDIR /${TARNWICK_PKGCONFIG_DIR} /)
string(REGEX REPLACE "/$" "" TARNWICK_PC_PREFIX_FROM_PCFILEDIR ${TARNWICK_PC_PREFIX_FROM_PCFILEDIR})
foreach(module IN ITEMS "tarnwick;Tarnwick;Tarnwick" "tarnwick-many;TarnwickMany;TarnwickMany")
    list(GET module 0 TARNWICK_PC_NAME)
    list(GET module 1 TARNWICK_PC_TITLE)
    list(GET module 2 TARNWICK_PC_LIBRARY)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/tarnwick.pc.in ${PROJECT_BINARY_DIR}/${TARNWICK_PC_NAME}.pc @ONLY)
    install(FILES ${PROJECT_BINARY_DIR}/${TARNWICK_PC_NAME}.pc DESTINATION ${TARNWICK_PKGCONFIG_DIR})
endforeach()
