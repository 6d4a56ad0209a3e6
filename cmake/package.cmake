# SPDX-License-Identifier: MIT
# The Debian package (scripts/package.sh: cpack -G DEB in a Release build
# configured for /usr).  Name, version and file name come from project().
set(ZEMRO_PACKAGE_MAINTAINER "zemro maintainers <zemro@localhost>" CACHE STRING
  "Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zemro)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${ZEMRO_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "driver library for the ZOLVEK ZK9020 spectrum analyzer")
set(CPACK_PACKAGE_DESCRIPTION "libzemro drives a ZOLVEK ZK9020 swept/FFT spectrum analyzer over SCPI
(raw socket, VXI-11, HiSLIP) from C, C++ and Python: typed attributes,
sweeps, traces, markers and limit lines. The package holds the shared
library and its header (pkg-config zemro, find_package(zemro)), the zemro
command, the zemro-sim instrument emulator, the Python package and the
example sources.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)           # zemro_<version>_<arch>.deb
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ZEMRO_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Depends from the programs' and the library's own shared libraries.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# An shlibs file, so that packages built against libzemro.so.1 get their
# Depends on this one.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
# The Python package needs numpy; the C library does not.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "python3, python3-numpy")
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/prerm.in ${PROJECT_BINARY_DIR}/install/debian/prerm @ONLY
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/install/debian/prerm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
