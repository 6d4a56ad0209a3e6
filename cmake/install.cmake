# SPDX-License-Identifier: MIT
# Install rules.  A prefix (cmake --install build --prefix DIR) and the Debian
# package (/usr) get the same tree, and nothing in it depends on where it
# lies: the CMake package and a prefix's zemro.pc find their own prefix, the
# programs find the library through a relative RPATH, and the Python package
# through the paths written into its _layout.py.
include(CMakePackageConfigHelpers)

set(ZEMRO_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/zemro)

# ---- the library and its headers
# Components are the Debian packages (cmake/package.cmake): runtime is
# libzemro1, development libzemro-dev, programs zemro, python python3-zemro.
# The include directory of the exported target is the INSTALL_INTERFACE of
# its target_include_directories.
install(TARGETS zemro EXPORT zemroTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT development)
install(FILES ${PROJECT_SOURCE_DIR}/include/ZEMRO.h ${PROJECT_SOURCE_DIR}/include/vi_types.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/zemro COMPONENT development)
# Existing code writes #include "ZEMRO.h": a one-line header of that name
# includes <zemro/ZEMRO.h>.  vi_types.h, a name other I/O libraries use too,
# stays in zemro/ only (ZEMRO.h finds it next to itself).
install(FILES ${PROJECT_SOURCE_DIR}/cmake/forwarding_ZEMRO.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
  RENAME ZEMRO.h COMPONENT development)

# ---- pkg-config.  The .deb's file names /usr as Debian's own files do; any
# other prefix is found from the file's own place (pkg-config's ${pcfiledir}),
# so a tree installed with --prefix works wherever it ends up.
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(ZEMRO_PC_PREFIX "/usr")
else()
  file(RELATIVE_PATH pc_to_prefix /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
  string(REGEX REPLACE "/$" "" pc_to_prefix "${pc_to_prefix}")
  set(ZEMRO_PC_PREFIX "\${pcfiledir}/${pc_to_prefix}")
endif()
configure_file(${PROJECT_SOURCE_DIR}/cmake/zemro.pc.in ${PROJECT_BINARY_DIR}/install/zemro.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/install/zemro.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
  COMPONENT development)

# ---- the CMake package: find_package(zemro) gives zemro::zemro
install(EXPORT zemroTargets NAMESPACE zemro:: DESTINATION ${ZEMRO_INSTALL_CMAKEDIR} COMPONENT development)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/zemroConfig.cmake.in
  ${PROJECT_BINARY_DIR}/install/zemroConfig.cmake INSTALL_DESTINATION ${ZEMRO_INSTALL_CMAKEDIR})
# The soname changes with the major version, so only that must match.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/install/zemroConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/install/zemroConfig.cmake ${PROJECT_BINARY_DIR}/install/zemroConfigVersion.cmake
  DESTINATION ${ZEMRO_INSTALL_CMAKEDIR} COMPONENT development)

# ---- the programs.  zemro links the shared library; below a prefix whose
# lib/ the loader does not search it finds it relative to itself.
install(TARGETS zemro-cli zemro-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT programs)
list(FIND CMAKE_C_IMPLICIT_LINK_DIRECTORIES ${CMAKE_INSTALL_FULL_LIBDIR} libdir_is_implicit)
if(libdir_is_implicit EQUAL -1)
  file(RELATIVE_PATH bin_to_lib /prefix/${CMAKE_INSTALL_BINDIR} /prefix/${CMAKE_INSTALL_LIBDIR})
  set_target_properties(zemro-cli PROPERTIES INSTALL_RPATH "$ORIGIN/${bin_to_lib}")
endif()

# ---- documentation and example sources (the man pages install themselves)
# They come with the zemro package, whose documentation folder is
# share/doc/zemro.
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT programs)
# docs/ also holds the sources of the reference's generator; only what is read goes.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT programs
  FILES_MATCHING PATTERN "*.md" PATTERN "*.png" PATTERN "*.svg" PATTERN "*.pdf")
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples COMPONENT programs)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/python/examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples/python
  COMPONENT programs)

# ---- the licence: LICENSE below the prefix's documentation; in the Debian
# packages each package's machine-readable copyright file instead, with its
# changelog (cmake/package.cmake).
option(ZEMRO_DEBIAN_DOCS "Install the Debian packages' copyright files and changelogs (scripts/package.sh)" OFF)
if(NOT ZEMRO_DEBIAN_DOCS)
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT programs)
endif()
