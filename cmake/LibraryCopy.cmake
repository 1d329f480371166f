# raytracing_library_copy(LIBRARY SUFFIX): a second static library LIBRARY_SUFFIX,
# built from LIBRARY's sources with its own definitions, include folders, options and
# precompiled headers, for a build of the same code with other settings. It links what
# LIBRARY links, each library that has a copy of the same suffix replaced by that copy.
# Built only where something links it.
function(raytracing_library_copy library suffix)
  set(copy ${library}_${suffix})
  get_target_property(directory ${library} SOURCE_DIR)
  get_target_property(sources ${library} SOURCES)
  set(absolute_sources "")
  foreach(source IN LISTS sources)
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${directory})
    list(APPEND absolute_sources ${source})
  endforeach()
  add_library(${copy} STATIC EXCLUDE_FROM_ALL ${absolute_sources})

  foreach(property COMPILE_DEFINITIONS COMPILE_OPTIONS INCLUDE_DIRECTORIES PRECOMPILE_HEADERS
                   INTERFACE_COMPILE_DEFINITIONS INTERFACE_INCLUDE_DIRECTORIES)
    get_target_property(value ${library} ${property})
    if(value)
      set_target_properties(${copy} PROPERTIES ${property} "${value}")
    endif()
  endforeach()

  get_target_property(libraries ${library} LINK_LIBRARIES)
  set(copy_libraries "")
  foreach(linked IN LISTS libraries)
    if(TARGET ${linked}_${suffix})
      set(linked ${linked}_${suffix})
    endif()
    list(APPEND copy_libraries ${linked})
  endforeach()
  target_link_libraries(${copy} PUBLIC ${copy_libraries})
endfunction()
