# Two builds of one commit give the same bytes, whichever folders they are built in: no build
# paths in the objects (__FILE__, debug information) and, on Windows, no link time in the .exe.
# The packages' file times come from SOURCE_DATE_EPOCH (see cpack_options.cmake).
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  # GCC tries the later map first, so the build folder (inside the source folder) goes last.
  add_compile_options("$<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${PROJECT_SOURCE_DIR}=.;-ffile-prefix-map=${CMAKE_BINARY_DIR}=build>")
endif()
if(WIN32)
  add_link_options(LINKER:--no-insert-timestamp)
endif()
