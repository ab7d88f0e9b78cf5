# Assembles the site from the built program and the page's sources (cmake -P, run by
# page/CMakeLists.txt): the program's files, the page's script and style (as served, from
# SERVED_DIR) and the icon under names that carry the first 12 hex digits of their SHA-256,
# index.html naming them, logo.bmp, and a .gz (and a .br with BROTLI) beside each, whose
# decompressed bytes are the file's.
foreach(variable SOURCE_DIR SERVED_DIR PROGRAM_DIR SITE_DIR LOGO ICON GZIP)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "site.cmake needs -D${variable}=...")
  endif()
endforeach()

file(REMOVE_RECURSE ${SITE_DIR})
file(MAKE_DIRECTORY ${SITE_DIR})
file(READ ${SOURCE_DIR}/index.html page)

# NAME in index.html becomes STEM.HASH.EXT.
set(hashed
  "helvane.js=${PROGRAM_DIR}/helvane.js"
  "helvane.wasm=${PROGRAM_DIR}/helvane.wasm"
  "explain.js=${PROGRAM_DIR}/explain.js"
  "explain.wasm=${PROGRAM_DIR}/explain.wasm"
  "page.js=${SERVED_DIR}/page.js"
  "page.css=${SERVED_DIR}/page.css"
  "save.js=${SERVED_DIR}/save.js"
  "icon.png=${ICON}")
set(site_files index.html logo.bmp)
foreach(entry IN LISTS hashed)
  string(REPLACE "=" ";" entry "${entry}")
  list(GET entry 0 name)
  list(GET entry 1 source)
  file(SHA256 ${source} hash)
  string(SUBSTRING ${hash} 0 12 hash)
  string(REGEX REPLACE "^(.*)\\.([a-z]+)$" "\\1.${hash}.\\2" hashed_name ${name})
  configure_file(${source} ${SITE_DIR}/${hashed_name} COPYONLY)
  string(FIND "${page}" "\"${name}\"" at)
  if(at LESS 0)
    message(FATAL_ERROR "index.html does not name \"${name}\"")
  endif()
  string(REPLACE "\"${name}\"" "\"${hashed_name}\"" page "${page}")
  list(APPEND site_files ${hashed_name})
endforeach()
file(WRITE ${SITE_DIR}/index.html "${page}")
configure_file(${LOGO} ${SITE_DIR}/logo.bmp COPYONLY)

# The installed page: manifest.webmanifest (index.html links it) naming the icons make_icons
# made for it (APP_ICONS: helvane-192.png, helvane-512.png) by hashed names.
if(NOT DEFINED APP_ICONS)
  message(FATAL_ERROR "site.cmake needs -DAPP_ICONS=...")
endif()
file(READ ${SOURCE_DIR}/manifest.webmanifest manifest)
foreach(size 192 512)
  file(SHA256 ${APP_ICONS}/helvane-${size}.png hash)
  string(SUBSTRING ${hash} 0 12 hash)
  configure_file(${APP_ICONS}/helvane-${size}.png ${SITE_DIR}/icon-${size}.${hash}.png COPYONLY)
  string(REPLACE "\"icon-${size}.png\"" "\"icon-${size}.${hash}.png\"" manifest "${manifest}")
  list(APPEND site_files icon-${size}.${hash}.png)
endforeach()
file(WRITE ${SITE_DIR}/manifest.webmanifest "${manifest}")
list(APPEND site_files manifest.webmanifest)
# Last, with every other file in place: the service worker that keeps them all (offline.cmake).
include(${SOURCE_DIR}/offline.cmake)
list(APPEND site_files sw.js)

foreach(name IN LISTS site_files)
  execute_process(COMMAND ${GZIP} -9 -n -c ${name} OUTPUT_FILE ${name}.gz WORKING_DIRECTORY ${SITE_DIR}
                  COMMAND_ERROR_IS_FATAL ANY)
  if(BROTLI)
    execute_process(COMMAND ${BROTLI} -q 11 -c ${name} OUTPUT_FILE ${name}.br WORKING_DIRECTORY ${SITE_DIR}
                    COMMAND_ERROR_IS_FATAL ANY)
  endif()
endforeach()
