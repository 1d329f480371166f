# `make package`: a Debian package of the installation, with its library
# dependencies worked out by dpkg-shlibdeps from the binaries.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME raytracing)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${RAYTRACING_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "interactive ray tracer for scenes of spheres and lights")
set(CPACK_PACKAGE_DESCRIPTION
    "A small desktop ray tracer: one window draws a scene of spheres and point\n"
    "lights, with shadows, highlights and one mirror bounce, read from two text\n"
    "files that the user edits. The desktop entry opens the folder\n"
    "~/raytracing-scenes, filled with the example scenes on the first start.\n"
    "raytracing-render writes the same picture to a PNG or PPM file without a\n"
    "display.")
string(CONCAT CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt loads its display plugins at run time, so no binary names them: without
# them the window cannot open on X11 or Wayland.
if(RAYTRACING_BUILD_GUI)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS qt6-qpa-plugins)
endif()
include(CPack)
