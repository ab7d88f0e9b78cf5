# The Windows programs' resources (packaging/windows/program.rc.in): the logo as their icon,
# version information from the project's version, and an embedded manifest
# (packaging/windows/program.manifest.in). windres compiles them.
enable_language(RC)

# Windows versions have four numbers: 0.1 is 0,1,0,0.
set(HELVANE_VERSION_QUAD ${PROJECT_VERSION_MAJOR})
foreach(part MINOR PATCH TWEAK)
  if("${PROJECT_VERSION_${part}}" STREQUAL "")
    string(APPEND HELVANE_VERSION_QUAD ",0")
  else()
    string(APPEND HELVANE_VERSION_QUAD ",${PROJECT_VERSION_${part}}")
  endif()
endforeach()
string(REPLACE "," "." HELVANE_VERSION_QUAD_DOTS ${HELVANE_VERSION_QUAD})
set(HELVANE_ICO ${HELVANE_ICONS_DIR}/helvane.ico)

# helvane_windows_resources(TARGET DESCRIPTION): TARGET.exe gets the icon, its version
# information (DESCRIPTION as its description) and the manifest.
function(helvane_windows_resources target description)
  set(HELVANE_PROGRAM ${target})
  set(HELVANE_DESCRIPTION "${description}")
  set(out ${CMAKE_BINARY_DIR}/packaging/${target})
  set(HELVANE_MANIFEST ${out}.manifest)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/program.manifest.in ${HELVANE_MANIFEST} @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/program.rc.in ${out}.rc @ONLY)
  target_sources(${target} PRIVATE ${out}.rc)
  set_source_files_properties(${out}.rc TARGET_DIRECTORY ${target} PROPERTIES
    OBJECT_DEPENDS "${HELVANE_ICO};${HELVANE_MANIFEST}")
  add_dependencies(${target} helvane_icons)
endfunction()

helvane_windows_resources(helvane "Helvane, a spinning logo cube")
helvane_windows_resources(bmpcheck "Helvane bmpcheck: will this picture work as the logo?")
