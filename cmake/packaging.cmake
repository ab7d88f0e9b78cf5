# Installing the program and packing it: `cmake --install` puts helvane, bmpcheck and the logo
# in the usual places; CPack makes a .deb on Linux and a .zip for Windows.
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

if(WIN32)
  # Line ends as Notepad has always shown them.
  configure_file(${PROJECT_SOURCE_DIR}/packaging/README.txt.in ${CMAKE_BINARY_DIR}/packaging/README.txt
                 @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${CMAKE_BINARY_DIR}/packaging/README.txt DESTINATION ${helvane_doc_dir})
else()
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
set(CPACK_PACKAGE_CONTACT "Helvane developers <helvane@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "A cube carrying a logo picture, spinning in a window")
set(CPACK_PACKAGE_DESCRIPTION "Helvane opens one 640 x 480 window with an OpenGL 1.1 context and shows \
a cube carrying the picture logo.bmp on all six faces, spinning until the window is closed. \
bmpcheck tells whether a picture will work as the logo, and how to make one that does.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME helvane-${PROJECT_VERSION}-windows-i686)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
  # dpkg-shlibdeps reads the libraries the programs link (SDL2, GL, GLU, the C++ runtime); a
  # GL driver is needed to draw anything, and Mesa's software one always works.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # SDL opens libGL.so.1 itself, at run time, to make the GLX context: no link shows that.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libgl1")
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libgl1-mesa-dri")
endif()

include(CPack)
