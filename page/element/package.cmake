# The cube element as an npm package's folder (cmake -P, run by page/CMakeLists.txt): from the
# assembled site (SITE_DIR) its script and what it fetches beside itself (the program's wasm,
# the picture checker, logo.bmp), its types and README from SOURCE_DIR, and a package.json
# whose exports name the script, in OUT.
foreach(variable SITE_DIR OUT SOURCE_DIR VERSION)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "package.cmake needs -D${variable}=...")
  endif()
endforeach()
file(GLOB script RELATIVE ${SITE_DIR} ${SITE_DIR}/helvane-cube.*.js)
file(GLOB beside RELATIVE ${SITE_DIR} ${SITE_DIR}/helvane.*.wasm ${SITE_DIR}/explain.*.js ${SITE_DIR}/explain.*.wasm)
list(LENGTH script scripts)
if(NOT scripts EQUAL 1)
  message(FATAL_ERROR "the site has ${scripts} cube element scripts, not one: ${script}")
endif()
# npm's versions have three numbers.
string(REGEX MATCHALL "[0-9]+" numbers "${VERSION}")
list(LENGTH numbers count)
while(count LESS 3)
  string(APPEND VERSION ".0")
  math(EXPR count "${count} + 1")
endwhile()
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
foreach(name IN LISTS script beside ITEMS logo.bmp)
  configure_file(${SITE_DIR}/${name} ${OUT}/${name} COPYONLY)
endforeach()
configure_file(${SOURCE_DIR}/helvane-cube.d.ts ${OUT}/helvane-cube.d.ts COPYONLY)
configure_file(${SOURCE_DIR}/README.md ${OUT}/README.md COPYONLY)
set(files "")
foreach(name IN LISTS script beside ITEMS logo.bmp helvane-cube.d.ts README.md)
  string(APPEND files "    \"${name}\",\n")
endforeach()
string(REGEX REPLACE ",\n$" "\n" files "${files}")
file(WRITE ${OUT}/package.json "{
  \"name\": \"helvane-cube\",
  \"version\": \"${VERSION}\",
  \"description\": \"<helvane-cube>: a turning cube with a picture on each face, as an element\",
  \"license\": \"MIT\",
  \"browser\": \"./${script}\",
  \"types\": \"./helvane-cube.d.ts\",
  \"exports\": {
    \".\": {
      \"types\": \"./helvane-cube.d.ts\",
      \"default\": \"./${script}\"
    },
    \"./logo.bmp\": \"./logo.bmp\",
    \"./package.json\": \"./package.json\"
  },
  \"sideEffects\": true,
  \"files\": [
${files}  ]
}
")
