# Read by cpack: the staging directory is known only then.
if(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS "${CPACK_TEMPORARY_DIRECTORY}/usr/${CPACK_ZEMRO_LIBDIR}")
endif()
