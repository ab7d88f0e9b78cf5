# shellcheck shell=bash
# The program's kind (tests/e2e/lib.sh): a .exe runs under wine, anything else natively; what
# each needs here, and how long the harness waits for it.
#   e2e_waits_for_program    `on_wine` and the waits for `program`: `start_seconds` for a
#                            first window, `frame_seconds` for the next frames to show,
#                            `close_seconds` for the end after a close; all longer under wine,
#                            which runs under emulation here, and all times the time scale.
#                            They are long because a busy machine makes everything slow; a
#                            case that passes ends as soon as it sees what it waits for.
#                            Under wine: its prefix and server; natively: no leak check

e2e_waits_for_program() {
  case "$program" in
  *.exe)
    on_wine=true
    # Under emulation the loop draws some 15 frames a second, far fewer on a busy machine,
    # and takes one message per frame, so a close waits behind the messages queued before it.
    # A first window took 30 to 40 s here with the two cores shared by five builds.
    close_seconds=$(scaled 30)
    start_seconds=$(scaled 120)
    frame_seconds=$(scaled 40)
    export WINEPREFIX=${WINEPREFIX:-$e2e_root/build/wineprefix} WINEDEBUG=${WINEDEBUG:--all}
    # A server started before the suite (wineserver -p) is reused (exit code 2 here); alone,
    # a case starts one that leaves by itself 30 s after the last program, and wine's
    # services with it now, before mark_case: they are the server's, which outlives the case.
    if wineserver -p30 >/dev/null 2>&1; then
      wine cmd.exe /c exit </dev/null >/dev/null 2>&1
    fi
    ;;
  *)
    on_wine=false
    close_seconds=$(scaled 10)
    start_seconds=$(scaled 30)
    frame_seconds=$(scaled 15)
    # D-Bus, reached through SDL, keeps allocations to the end; LeakSanitizer would make that
    # exit code 1. The program's own memory is checked by the unit tests.
    export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0
    ;;
  esac
}
