# Runs at install time, after `template`, `launcher_dir` and `applications_dir`
# are set. The entry goes straight into the prefix (under DESTDIR when packaging),
# so installing needs no write access to the build tree beyond CMake's own list.
set(RAYTRACING_LAUNCHER "${CMAKE_INSTALL_PREFIX}/${launcher_dir}/raytracing-launcher")
set(entry "${CMAKE_INSTALL_PREFIX}/${applications_dir}/raytracing.desktop")
message(STATUS "Installing: $ENV{DESTDIR}${entry}")
configure_file("${template}" "$ENV{DESTDIR}${entry}" @ONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${entry}")
