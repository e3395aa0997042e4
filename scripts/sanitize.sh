#!/usr/bin/env bash
# Sanitizer runs (not part of CI): ASan+UBSan over every test, the editor's GUI tests under Xvfb
# included; TSan over the threaded subsystems (core, search, the update client, the update
# dialog's download state, the plug-in host with the module and the application's shut-down).
set -euo pipefail
. "$(dirname "$0")/common.sh"
./scripts/install-deps.sh
cmake -S . -B "$ASAN_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNIMBREL_SANITIZE=address -DNIMBREL_BUILD_BENCH=OFF
cmake --build "$ASAN_BUILD" -j"$JOBS"
ctest --test-dir "$ASAN_BUILD" --output-on-failure -j"$JOBS" -LE gui
# The GUI tests start the sanitized editor. One of them crashes it on purpose: the editor's own
# handler must see the signal and write its dump, so ASan leaves the fatal signals alone. The
# slow unwinder sees past OpenSSL's frames, so the suppressed libraries' leaks (the plug-ins'
# interpreter left running at exit) are recognised as theirs.
GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1 \
  ASAN_OPTIONS="handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0:fast_unwind_on_malloc=0" \
  xvfb-run -a -s "-screen 0 1920x1080x24" ctest --test-dir "$ASAN_BUILD" --output-on-failure -L gui
cmake -S . -B "$TSAN_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNIMBREL_SANITIZE=thread -DNIMBREL_BUILD_BENCH=OFF
cmake --build "$TSAN_BUILD" -j"$JOBS"
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
  ctest --test-dir "$TSAN_BUILD" --output-on-failure -j"$JOBS" -L 'core|search|update|vorpy'
# The update dialog's download state, which the download thread writes; the plug-in host with
# the real module and Python (command threads, the canceller); the application headless (the
# standard-output writer, the shut-down deadline, plug-in commands at exit). Fontconfig, which the
# application's renderer starts, syncs its threads where TSan cannot see it (tests/tsan.supp).
TSAN_SUPP="suppressions=$ROOT/tests/tsan.supp"
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 $TSAN_SUPP" \
  ctest --test-dir "$TSAN_BUILD" --output-on-failure -j"$JOBS" \
  -R '^test_app_(update_flow|plugin_bridge|plugin_host|python_downloader|shell)$'
# One of these ends the process at the shut-down's deadline, leaving its threads unjoined on
# purpose.
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 report_thread_leaks=0 $TSAN_SUPP" \
  ctest --test-dir "$TSAN_BUILD" --output-on-failure -R '^test_app_shell_plugins$'
