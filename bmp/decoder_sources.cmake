# The decoder's sources, for bmp/CMakeLists.txt and for the tools the Windows build runs on the
# build machine (tools/host): the portable files and the two chosen for the system by
# HELVANE_BMP_SIMD and HELVANE_PIXEL_BLOCK.
set(HELVANE_BMP_DECODER_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/bmp_decoder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/bmp_bands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/bmp_header.cpp
  ${CMAKE_CURRENT_LIST_DIR}/bmp_pixels.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pixel_block_${HELVANE_PIXEL_BLOCK}.cpp
  ${CMAKE_CURRENT_LIST_DIR}/bmp_simd_${HELVANE_BMP_SIMD}.cpp)
