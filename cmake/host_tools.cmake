# Tools the build runs to make files (the icons). A native build builds them like any other
# target; a cross build (the Windows .exe) builds them for the build machine in a project of
# their own (tools/host), since it could not run what it builds for its target.
# Gives HELVANE_MAKE_ICONS, the program to run, and the target helvane_icons that runs it.
if(CMAKE_CROSSCOMPILING)
  include(ExternalProject)
  set(host_tools_dir ${CMAKE_BINARY_DIR}/host-tools)
  ExternalProject_Add(helvane_host_tools
    SOURCE_DIR ${PROJECT_SOURCE_DIR}/tools/host
    BINARY_DIR ${host_tools_dir}
    CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release
    BUILD_ALWAYS ON
    INSTALL_COMMAND ""
    BUILD_BYPRODUCTS ${host_tools_dir}/make_icons ${host_tools_dir}/bmp_fill)
  set(HELVANE_MAKE_ICONS ${host_tools_dir}/make_icons)
  set(make_icons_target helvane_host_tools)
else()
  add_executable(make_icons ${PROJECT_SOURCE_DIR}/tools/make_icons.cpp)
  helvane_warnings(make_icons)
  target_link_libraries(make_icons PRIVATE bmp_decoder)
  set_target_properties(make_icons PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
  set(HELVANE_MAKE_ICONS $<TARGET_FILE:make_icons>)
  set(make_icons_target make_icons)
endif()

# The icons, made from the logo once per build: OUT/hicolor/SxS/apps/helvane.png, OUT/helvane.ico.
set(HELVANE_ICONS_DIR ${CMAKE_BINARY_DIR}/icons)
add_custom_command(
  OUTPUT ${HELVANE_ICONS_DIR}/helvane.ico
  COMMAND ${HELVANE_MAKE_ICONS} ${PROJECT_SOURCE_DIR}/assets/logo.bmp helvane ${HELVANE_ICONS_DIR}
  DEPENDS ${make_icons_target} ${PROJECT_SOURCE_DIR}/assets/logo.bmp ${PROJECT_SOURCE_DIR}/tools/make_icons.cpp
  COMMENT "Making the icons from the logo"
  VERBATIM)
add_custom_target(helvane_icons ALL DEPENDS ${HELVANE_ICONS_DIR}/helvane.ico)
