# Run by cpack after it packs (CPACK_POST_BUILD_SCRIPTS). A .zip keeps each file's time and the
# order it was added in; Debian's strip-nondeterminism sorts the members and sets every time to
# SOURCE_DATE_EPOCH. The .deb needs nothing more: cpack takes its times from SOURCE_DATE_EPOCH
# and sorts its members itself.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.zip$")
    continue()
  endif()
  find_program(STRIP_NONDETERMINISM strip-nondeterminism)
  if(NOT STRIP_NONDETERMINISM)
    message(WARNING "helvane: strip-nondeterminism not found (Debian package strip-nondeterminism): "
                    "${package} keeps its build's file times and member order")
    continue()
  endif()
  set(epoch_option)
  if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(epoch_option --timestamp $ENV{SOURCE_DATE_EPOCH})
  endif()
  execute_process(COMMAND ${STRIP_NONDETERMINISM} --type zip ${epoch_option} ${package}
                  COMMAND_ERROR_IS_FATAL ANY)
endforeach()
