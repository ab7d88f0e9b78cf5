# The flags Debian builds its own packages with, hardening on: stack protector, fortified
# library calls, stack-clash and control-flow protection, full RELRO with immediate binding,
# PIE. Taken from dpkg-buildflags, so they follow the distribution; the build type keeps its
# own optimisation and debug settings. On Windows: the stack protector, and the PE flags that
# let Windows place the program anywhere (ASLR) and refuse to run data (DEP).
option(HELVANE_HARDENING "Build with the hardening flags distributions build their packages with" ON)

if(NOT HELVANE_HARDENING)
  message(STATUS "helvane: hardening off")
elseif(WIN32)
  # MinGW's libssp, which the stack protector needs, is linked statically like the rest
  # (-static in the toolchain file): the .exe still needs no DLL beside it.
  add_compile_options($<$<COMPILE_LANGUAGE:C,CXX>:-fstack-protector-strong>)
  add_link_options(-fstack-protector-strong LINKER:--dynamicbase LINKER:--nxcompat)
  message(STATUS "helvane: hardening: -fstack-protector-strong, DYNAMIC_BASE, NX_COMPAT")
elseif(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  find_program(DPKG_BUILDFLAGS dpkg-buildflags)
  if(NOT DPKG_BUILDFLAGS)
    message(FATAL_ERROR "dpkg-buildflags not found: install dpkg-dev (scripts/install-deps.sh run), "
                        "or configure with -DHELVANE_HARDENING=OFF")
  endif()

  # helvane_buildflags(KIND OUT): dpkg-buildflags' KIND flags with hardening on, as a list,
  # without optimisation, debug information and path maps (the build type and
  # reproducible.cmake set those).
  function(helvane_buildflags kind out)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                            ${DPKG_BUILDFLAGS} --get ${kind}
                    OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    separate_arguments(flags UNIX_COMMAND "${flags}")
    list(FILTER flags EXCLUDE REGEX "^-O|^-g$|prefix-map=")
    set(${out} ${flags} PARENT_SCOPE)
  endfunction()
  helvane_buildflags(CPPFLAGS hardening_cppflags)
  helvane_buildflags(CXXFLAGS hardening_cxxflags)
  helvane_buildflags(LDFLAGS hardening_ldflags)

  # Fortified calls need the optimiser (glibc warns without it), and the sanitizers check the
  # same calls more closely on their own.
  if(HELVANE_SANITIZE OR NOT CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$")
    list(FILTER hardening_cppflags EXCLUDE REGEX "_FORTIFY_SOURCE")
  endif()

  # Newer dpkg adds stack-clash and control-flow protection to the list; where this one does
  # not, they are added here when the compiler has them.
  include(CheckCXXCompilerFlag)
  foreach(flag -fstack-clash-protection -fcf-protection)
    string(MAKE_C_IDENTIFIER "helvane_has${flag}" has_flag)
    if(NOT "${flag}" IN_LIST hardening_cxxflags)
      check_cxx_compiler_flag(${flag} ${has_flag})
      if(${has_flag})
        list(APPEND hardening_cxxflags ${flag})
      endif()
    endif()
  endforeach()

  add_compile_options("$<$<COMPILE_LANGUAGE:C,CXX>:${hardening_cppflags};${hardening_cxxflags}>")
  add_link_options(${hardening_ldflags})
  list(JOIN hardening_cppflags " " cppflags_text)
  list(JOIN hardening_cxxflags " " cxxflags_text)
  list(JOIN hardening_ldflags " " ldflags_text)
  message(STATUS "helvane: hardening from dpkg-buildflags: ${cppflags_text} ${cxxflags_text} ${ldflags_text}")
endif()
