# Read by cpack before it packs. The packages' file times are the time of the last commit
# (SOURCE_DATE_EPOCH, unless the caller set it), not the time of the build, so that two builds
# of one commit give the same bytes.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  execute_process(COMMAND git -C "${CPACK_HELVANE_SOURCE_DIR}" log -1 --format=%ct
                  OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status ERROR_QUIET)
  if(status EQUAL 0 AND epoch MATCHES "^[0-9]+$")
    set(ENV{SOURCE_DATE_EPOCH} ${epoch})
  else()
    message(WARNING "helvane: no git history and no SOURCE_DATE_EPOCH: the packages carry today's file times")
  endif()
endif()
