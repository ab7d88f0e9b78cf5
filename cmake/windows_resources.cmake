# helvane.exe's resources (packaging/windows/helvane.rc.in): the logo as its icon, version
# information from the project's version, and the embedded manifest. windres compiles them.
enable_language(RC)

# Windows versions have four numbers: 0.1 is 0,1,0,0.
set(quad ${PROJECT_VERSION_MAJOR})
foreach(part MINOR PATCH TWEAK)
  if("${PROJECT_VERSION_${part}}" STREQUAL "")
    string(APPEND quad ",0")
  else()
    string(APPEND quad ",${PROJECT_VERSION_${part}}")
  endif()
endforeach()
set(HELVANE_VERSION_QUAD ${quad})
string(REPLACE "," "." HELVANE_VERSION_QUAD_DOTS ${quad})
set(HELVANE_DESCRIPTION "Helvane, a spinning logo cube")
set(HELVANE_ICO ${HELVANE_ICONS_DIR}/helvane.ico)
set(HELVANE_MANIFEST ${CMAKE_BINARY_DIR}/packaging/helvane.manifest)
configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/helvane.manifest.in ${HELVANE_MANIFEST} @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/helvane.rc.in ${CMAKE_BINARY_DIR}/packaging/helvane.rc @ONLY)

target_sources(helvane PRIVATE ${CMAKE_BINARY_DIR}/packaging/helvane.rc)
set_source_files_properties(${CMAKE_BINARY_DIR}/packaging/helvane.rc TARGET_DIRECTORY helvane PROPERTIES
  OBJECT_DEPENDS "${HELVANE_ICO};${HELVANE_MANIFEST}")
add_dependencies(helvane helvane_icons)
unset(quad)
