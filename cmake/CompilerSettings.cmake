# The language and floating-point settings every build of this code shares:
# the program, its tests and benchmarks, and the fuzzer's separate project.
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)

if(NOT CMAKE_BUILD_TYPE)
  set(CMAKE_BUILD_TYPE RelWithDebInfo)
endif()

if(NOT CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64|i[3-6]86")
  message(FATAL_ERROR "The pictures depend on x87 extended precision: build on x86-64.")
endif()

# Pictures depend on every rounding step: a fused multiply-add or a fast-math
# reassociation changes bits of the output, so both are ruled out here.
add_compile_options(-ffp-contract=off -fno-fast-math -Wall -Wextra -Wnon-virtual-dtor)

# x87 results reach memory 8 bytes at a time; GCC's straight-line vectorizer
# then copies vectors with 16-byte loads that cannot be forwarded from those
# stores, a stall in nearly every vector operation. No result changes.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options(-fno-tree-slp-vectorize)
endif()

# Link-time optimization lets the tracer's small helpers inline across files
# (a few per cent of a pass); the sanitizer build (Debug) goes without.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND NOT CMAKE_BUILD_TYPE STREQUAL "Debug"
   AND NOT DEFINED CMAKE_INTERPROCEDURAL_OPTIMIZATION)
  include(CheckIPOSupported)
  check_ipo_supported(RESULT ipo_supported OUTPUT ipo_output)
  if(ipo_supported)
    set(CMAKE_INTERPROCEDURAL_OPTIMIZATION ON)
  endif()
endif()
