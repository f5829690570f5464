# Installs the device libraries for other programs: headers, a CMake package and a
# pkg-config file. The Debian packages are made from debian/ (scripts/package.sh).
include(CMakePackageConfigHelpers)

set(kivo_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/KivoDtp)
install(TARGETS dtpcore dtpclient kivoplatform EXPORT KivoDtpTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        FILE_SET HEADERS DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/kivo)
install(EXPORT KivoDtpTargets NAMESPACE Kivo:: DESTINATION ${kivo_cmake_dir})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/KivoDtpConfig.cmake.in
    ${CMAKE_BINARY_DIR}/KivoDtpConfig.cmake INSTALL_DESTINATION ${kivo_cmake_dir})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/KivoDtpConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/KivoDtpConfig.cmake ${CMAKE_BINARY_DIR}/KivoDtpConfigVersion.cmake
        DESTINATION ${kivo_cmake_dir})

# The pkg-config file finds the prefix from its own place, like the programs do.
set(kivo_pc_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
file(RELATIVE_PATH KIVO_PC_TO_PREFIX /${kivo_pc_dir} /)
configure_file(${CMAKE_CURRENT_LIST_DIR}/kivodtp.pc.in ${CMAKE_BINARY_DIR}/kivodtp.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/kivodtp.pc DESTINATION ${kivo_pc_dir})
