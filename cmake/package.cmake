# SPDX-License-Identifier: MIT
# The Debian packages (scripts/package.sh: cpack -G DEB in a Release build
# configured for /usr), split as Debian splits a library: libzemro1 (the
# shared library), libzemro-dev (headers, the libzemro.so link, zemro.pc, the
# CMake package, section-3 pages), zemro (the programs, section-1 pages, the
# README and examples) and python3-zemro.  Names, version and file names come
# from project() and the components of cmake/install.cmake.
set(ZEMRO_PACKAGE_MAINTAINER "The zemro authors <zemro@example.org>" CACHE STRING
  "Maintainer field of the Debian packages (scripts/package.sh sets it from DEBFULLNAME and DEBEMAIL)")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zemro)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${ZEMRO_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING IGNORE)  # one package per component
set(CPACK_COMPONENTS_ALL runtime development programs python)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # <package>_<version>_<arch>.deb
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ZEMRO_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Depends from the binaries' own shared libraries; ours is found in the
# runtime package being built beside them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR}/src)
set(ZEMRO_SAME_VERSION "libzemro1 (= ${PROJECT_VERSION})")

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libzemro1)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
# An shlibs file, so that packages built against libzemro.so.1 get their
# Depends on this one (only the runtime package holds a shared object), and
# the ldconfig trigger.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/cmake/debian/triggers)
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION "driver library for the ZOLVEK ZK9020 spectrum analyzer
libzemro drives a ZOLVEK ZK9020 swept/FFT spectrum analyzer over SCPI
(raw socket, VXI-11, HiSLIP): typed attributes, sweeps, traces, markers
and limit lines, through a flat C interface.
.
This package holds the shared library.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libzemro-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "${ZEMRO_SAME_VERSION}")
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION "driver library for the ZOLVEK ZK9020 spectrum analyzer - development files
libzemro drives a ZOLVEK ZK9020 swept/FFT spectrum analyzer over SCPI
(raw socket, VXI-11, HiSLIP) from C and C++.
.
This package holds the header, the link to the library, its pkg-config
file (pkg-config zemro), its CMake package (find_package(zemro)) and the
library's manual pages (man 3 zemro; a page per function group).")

set(CPACK_DEBIAN_PROGRAMS_PACKAGE_NAME zemro)
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_DEPENDS "${ZEMRO_SAME_VERSION}")
set(CPACK_COMPONENT_PROGRAMS_DESCRIPTION "spectrum analyzer command and emulator for libzemro
zemro sweeps a ZOLVEK ZK9020 spectrum analyzer, or its emulator, and writes
the trace as CSV, JSON or a plot, tests it against a limit line, and sends
SCPI commands. zemro-sim serves an emulated analyzer over the raw socket,
VXI-11 and HiSLIP, for tests and demonstrations without hardware.
.
This package also holds the README, the reference and the example sources.")

set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-zemro)
set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
set(CPACK_DEBIAN_PYTHON_PACKAGE_ARCHITECTURE all)
set(CPACK_DEBIAN_PYTHON_PACKAGE_SHLIBDEPS OFF)
set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS "${ZEMRO_SAME_VERSION}, python3, python3-numpy")
# zemro-sim, which zemro.Emulator() starts, comes with the programs.
set(CPACK_DEBIAN_PYTHON_PACKAGE_RECOMMENDS "zemro (= ${PROJECT_VERSION})")
set(CPACK_COMPONENT_PYTHON_DESCRIPTION "Python interface to libzemro, the ZK9020 spectrum analyzer driver
The zemro module drives a ZOLVEK ZK9020 swept/FFT spectrum analyzer from
Python: sessions, attributes as properties, traces as numpy arrays, markers
and limit lines, and the emulator for tests.")
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/prerm.in ${PROJECT_BINARY_DIR}/install/debian/prerm @ONLY
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_PYTHON_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/install/debian/prerm)

# Each package's copyright file and changelog, in /usr/share/doc/<package>.
if(ZEMRO_DEBIAN_DOCS)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/changelog.in ${PROJECT_BINARY_DIR}/install/debian/changelog @ONLY)
  execute_process(COMMAND gzip -9n -c ${PROJECT_BINARY_DIR}/install/debian/changelog
    OUTPUT_FILE ${PROJECT_BINARY_DIR}/install/debian/changelog.gz COMMAND_ERROR_IS_FATAL ANY)
  foreach(component runtime development programs python)
    string(TOUPPER ${component} upper)
    install(FILES ${PROJECT_SOURCE_DIR}/cmake/debian/copyright ${PROJECT_BINARY_DIR}/install/debian/changelog.gz
      DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${CPACK_DEBIAN_${upper}_PACKAGE_NAME} COMPONENT ${component})
  endforeach()
endif()
include(CPack)
