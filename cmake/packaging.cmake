# Installing the program and packing it: `cmake --install` puts helvane, bmpcheck, the logo,
# the icons, the manual pages and the licence in the usual places; CPack makes a .deb on Linux
# and a .zip for Windows.
include(GNUInstallDirs)

if(WIN32)
  # A Windows program is one folder: the programs, the logo they start beside, a README.
  set(helvane_bin_dir .)
  set(helvane_logo_dir .)
  set(helvane_doc_dir .)
else()
  set(helvane_bin_dir ${CMAKE_INSTALL_BINDIR})
  set(helvane_logo_dir ${CMAKE_INSTALL_DATADIR}/helvane)
  set(helvane_doc_dir ${CMAKE_INSTALL_DOCDIR})
endif()

install(TARGETS helvane bmpcheck RUNTIME DESTINATION ${helvane_bin_dir})
install(FILES ${PROJECT_SOURCE_DIR}/assets/logo.bmp DESTINATION ${helvane_logo_dir})

set(HELVANE_MAINTAINER "Helvane maintainers <maintainers@users.noreply.c-seed-684abcb8.example>"
    CACHE STRING "Who answers for the packages, as \"Name <address>\": the .deb's Maintainer field")

if(WIN32)
  # Line ends as Notepad has always shown them.
  configure_file(${PROJECT_SOURCE_DIR}/packaging/README.txt.in ${CMAKE_BINARY_DIR}/packaging/README.txt
                 @ONLY NEWLINE_STYLE CRLF)
  configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${CMAKE_BINARY_DIR}/packaging/LICENSE.txt
                 @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${CMAKE_BINARY_DIR}/packaging/README.txt ${CMAKE_BINARY_DIR}/packaging/LICENSE.txt
          DESTINATION ${helvane_doc_dir})
else()
  # What Debian asks of every package, installed by `cmake --install` as well: the copyright and
  # licence, the changelog and the manual pages, compressed as Debian compresses them (gzip
  # -9, without a name or time inside, so that two builds give the same bytes).
  find_program(GZIP gzip REQUIRED)
  set(packaging_out ${CMAKE_BINARY_DIR}/packaging)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/debian/changelog ${packaging_out}/doc/changelog COPYONLY)
  foreach(page helvane.1 bmpcheck.1)
    configure_file(${PROJECT_SOURCE_DIR}/packaging/man/${page}.in ${packaging_out}/man/${page} @ONLY)
  endforeach()
  set(compressed ${packaging_out}/doc/changelog.gz ${packaging_out}/man/helvane.1.gz ${packaging_out}/man/bmpcheck.1.gz)
  foreach(file IN LISTS compressed)
    string(REGEX REPLACE "\\.gz$" "" plain ${file})
    add_custom_command(OUTPUT ${file} COMMAND ${GZIP} -9nkf ${plain} DEPENDS ${plain} VERBATIM)
  endforeach()
  add_custom_target(helvane_documents ALL DEPENDS ${compressed})
  install(FILES ${packaging_out}/doc/changelog.gz ${PROJECT_SOURCE_DIR}/packaging/debian/copyright
          DESTINATION ${helvane_doc_dir})
  install(FILES ${packaging_out}/man/helvane.1.gz ${packaging_out}/man/bmpcheck.1.gz
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  # The menu entry's icon, the logo at the hicolor theme's sizes (host_tools.cmake makes them).
  install(DIRECTORY ${HELVANE_ICONS_DIR}/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)

  # The program reads logo.bmp from the folder it starts in, so the menu entry starts it in the
  # logo's folder. That folder is known only at install time (cmake --install --prefix, or
  # the package's /usr), so the entry is written then.
  install(CODE "
    set(HELVANE_LOGO_DIR \"\${CMAKE_INSTALL_PREFIX}/${helvane_logo_dir}\")
    configure_file(\"${PROJECT_SOURCE_DIR}/packaging/helvane.desktop.in\"
                   \"${CMAKE_BINARY_DIR}/packaging/helvane.desktop\" @ONLY)
  ")
  install(FILES ${CMAKE_BINARY_DIR}/packaging/helvane.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
endif()

set(CPACK_PACKAGE_NAME helvane)
set(CPACK_PACKAGE_VENDOR "Helvane developers")
set(CPACK_PACKAGE_CONTACT "${HELVANE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "spinning logo cube in an OpenGL window")
# Debian shows these lines as they are: each under 80 characters.
set(CPACK_PACKAGE_DESCRIPTION "Helvane opens one 640 x 480 window with an OpenGL 1.1 context and shows
a cube carrying the picture logo.bmp on all six faces, spinning until the
window is closed.

bmpcheck tells whether a picture will work as the logo, and how to make one
that does.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
# Read by cpack itself: the packages' file times (SOURCE_DATE_EPOCH) and the tidying after.
set(CPACK_HELVANE_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/cpack_options.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/cpack_reproducible.cmake)
# Folder permissions as Debian has them, whatever the builder's umask.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME helvane-${PROJECT_VERSION}-windows-i686)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${HELVANE_MAINTAINER}")
  set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
  # dpkg-shlibdeps reads the libraries the programs link (SDL2, GL, GLU, the C++ runtime); a
  # GL driver is needed to draw anything, and Mesa's software one always works.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # SDL opens libGL.so.1 itself, at run time, to make the GLX context: no link shows that.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libgl1")
  # On Wayland the window's frame and close button are drawn by libdecor's plugin, which SDL's
  # libdecor only recommends, and the program's boxes are zenity's or yad's: a desktop's zenity
  # will do, else yad, which needs GTK only (zenity needs WebKit too, some 300 MB).
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libgl1-mesa-dri, libdecor-0-plugin-1-cairo, yad | zenity")
endif()

include(CPack)
