#!/usr/bin/env bash
# scripts/test.sh runs a failed test program a second time only when LeakSanitizer's tracer crashed
# at its exit after every case passed, and that second run's result is the command's. A failed
# case beside such a crash, a program that ended during a case or another sanitizer's report fails
# the command at once.
# test.sh runs in a copy of its folder with cmake, ctest and the set-up scripts stubbed: the stub
# ctest writes the logs of a first run as CTest would and fails, and records any run again.
#   tests/scripts/LeakCheckerRerunTest.sh <repository folder>
set -uo pipefail
repo="$1"
# shellcheck source=checks.sh source-path=SCRIPTDIR
source "$(dirname "$0")/checks.sh"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/copy/scripts" "$work/stubs"
cp "$repo/scripts/test.sh" "$work/copy/scripts/"
bash="$(command -v bash)"
for script in install-packages.sh check-unity-names.sh; do
  printf '#!%s\nexit 0\n' "$bash" >"$work/copy/scripts/$script"
done
# The configure step leaves a cache as the sanitizer presets' (a unity build).
printf '#!%s\nmkdir -p build/asan\necho CMAKE_UNITY_BUILD:BOOL=ON >build/asan/CMakeCache.txt\n' \
  "$bash" >"$work/stubs/cmake"
# The first run copies the planted logs into the build folder and fails as CTest does; a run with
# -R is recorded and ends with the status planted for it.
cat >"$work/stubs/ctest" <<EOF
#!$bash
if [[ " \$* " == *" -R "* ]]; then
  echo "\$*" >>"$work/reruns"
  exit "\$(cat "$work/rerun-status")"
fi
mkdir -p build/asan/Testing/Temporary
cp "$work/LastTest.log" "$work/LastTestsFailed.log" build/asan/Testing/Temporary/
exit 8
EOF
chmod +x "$work/copy/scripts/"*.sh "$work/stubs/"*

# One test's entry in CTest's LastTest.log: block <index> <name> <output> <Passed|Failed>
rule=----------------------------------------------------------
block() {
  printf '%s/3 Testing: %s\n%s/3 Test: %s\n' "$1" "$2" "$1" "$2"
  printf 'Command: "/build/%s" "--gtest_shuffle"\n' "$2"
  printf 'Directory: /build\n"%s" start time: Jan 01 00:00 UTC\nOutput:\n' "$2"
  printf '%s\n%s\n<end of output>\n' "$rule" "$3"
  printf 'Test time =   4.20 sec\n%s\n' "$rule"
  printf 'Test %s.\n"%s" end time: Jan 01 00:00 UTC\n' "$4" "$2"
  printf '"%s" time elapsed: 00:00:04\n%s\n\n' "$2" "$rule"
}

tracer='Tracer caught signal 11: addr=0x0 pc=0x4d3c2a sp=0x7f2a1c3fed10
==4242==LeakSanitizer has encountered a fatal error.
==4242==HINT: For debugging, try setting environment variable LSAN_OPTIONS=verbosity=1:log_threads=1
==4242==HINT: LeakSanitizer does not work under ptrace (strace, gdb, etc)'
start='Note: Randomizing tests'"'"' orders with a seed of 5150 .
[==========] Running 3 tests from 1 test suite.
[----------] Global test environment set-up.
[----------] 3 tests from Shelf'
# A case that runs another in a child process: the child prints a summary of its own.
child='[ RUN      ] Shelf.ChildIsSmall
Note: Google Test filter = Shelf.SmallChild
[==========] Running 1 test from 1 test suite.
[ RUN      ] Shelf.SmallChild
[       OK ] Shelf.SmallChild (3 ms)
[==========] 1 test from 1 test suite ran. (3 ms total)
[  PASSED  ] 1 test.'
all_passed="$start
$child
[       OK ] Shelf.ChildIsSmall (40 ms)
[ RUN      ] Shelf.Opens
[       OK ] Shelf.Opens (5 ms)
[ RUN      ] Shelf.SmallChild
[  SKIPPED ] Shelf.SmallChild (0 ms)
[----------] 3 tests from Shelf (45 ms total)

[----------] Global test environment tear-down
[==========] 3 tests from 1 test suite ran. (45 ms total)
[  PASSED  ] 2 tests.
[  SKIPPED ] 1 test, listed below:
[  SKIPPED ] Shelf.SmallChild
$tracer"
# The same run with one case failed.
one_failed="${all_passed/"[       OK ] Shelf.Opens (5 ms)"/"tests/ShelfTest.cpp:12: Failure
Expected equality of these values:
  rows
    Which is: 0
  3
[  FAILED  ] Shelf.Opens (5 ms)"}"
one_failed="${one_failed/"[  PASSED  ] 2 tests."/"[  PASSED  ] 1 test."}"
one_failed="${one_failed/"$tracer"/"[  FAILED  ] 1 test, listed below:
[  FAILED  ] Shelf.Opens

 1 FAILED TEST
$tracer"}"
# Every case passed, then a global environment's tear-down failed (as the screen programs' wiring
# check does): GoogleTest lists no failed case but says the program failed.
teardown_failed="${all_passed/"[----------] Global test environment tear-down"/"[----------] \
Global test environment tear-down
tests/support/WiringCheck.cpp:17: Failure
Expected equality of these values:
  plat::messageWiringFaults()
    Which is: { \"openShelf: is sent (string) but Shelf takes (int)\" }
  std::vector<std::string>{}
    Which is: {}
messages sent by name with arguments their receivers do not take"}"
teardown_failed="${teardown_failed/"$tracer"/"[  FAILED  ] 0 tests, listed below:

 0 FAILED TESTS
$tracer"}"
# A report of another sanitizer in an otherwise passing run.
sanitizer_report="${all_passed/"[       OK ] Shelf.Opens"/"src/Shelf.cpp:40:7: runtime error: \
member call on null pointer of type 'Shelf'
[       OK ] Shelf.Opens"}"
# The program ends during its second case, after its child's summary: no closing summary of its own.
ended_in_case="$start
$child
[       OK ] Shelf.ChildIsSmall (40 ms)
[ RUN      ] Shelf.Opens
$tracer"
# A tracer's crash printed before the program's closing summary (in a child's output), and the
# program failing at its exit after that summary without one (say, a hang ended by CTest's limit).
crash_before_summary="${all_passed%"$tracer"}"
crash_before_summary="${crash_before_summary/"$child"/"$child
$tracer"}"
passing="[==========] Running 2 tests from 1 test suite.
[==========] 2 tests from 1 test suite ran. (1 ms total)
[  PASSED  ] 2 tests."

# scenario <re-run status> <output of ShelfTest.whole> [<output of ReaderTest.whole>]
# Runs test.sh on a first run where those programs failed; sets $status, $output and $reruns.
scenario() {
  local rerun_status="$1" shelf="$2" reader="${3:-}"
  rm -f "$work/reruns"
  echo "$rerun_status" >"$work/rerun-status"
  {
    printf 'Start testing: Jan 01 00:00 UTC\n%s\n' "$rule"
    block 2 CatalogTest.whole "$passing" Passed
    block 1 ShelfTest.whole "$shelf" Failed
    [ -z "$reader" ] || block 3 ReaderTest.whole "$reader" Failed
    printf 'End testing: Jan 01 00:00 UTC\n'
  } >"$work/LastTest.log"
  {
    echo 1:ShelfTest.whole
    [ -z "$reader" ] || echo 3:ReaderTest.whole
  } >"$work/LastTestsFailed.log"
  rm -rf "$work/copy/build"
  output="$(PATH="$work/stubs:$PATH" "$work/copy/scripts/test.sh" asan 2>&1)"
  status=$?
  reruns="$(cat "$work/reruns" 2>/dev/null)"
}

# expect <what> <re-run status> <passes|fails> <once|never> <ShelfTest.whole's output>
#   [<ReaderTest.whole's>]
# Whether test.sh then passes, and whether it runs ShelfTest.whole (alone) a second time.
expect() {
  local what="$1" rerun_status="$2" result="$3" again="$4" before=$failed
  shift 4
  scenario "$rerun_status" "$@"
  if [ "$result" = passes ]; then
    check "$what: the command passes" test "$status" -eq 0
  else
    check "$what: the command fails" test "$status" -ne 0
  fi
  if [ "$again" = once ]; then
    check "$what: ShelfTest.whole runs again, once" \
      test "$reruns" = "--preset asan -R ^(ShelfTest\.whole)\$"
  else
    check "$what: nothing runs again" test -z "$reruns"
  fi
  [ "$failed" -eq "$before" ] || printf 'test.sh said:\n%s\n' "$output"
}

expect "a failed case beside the tracer's crash" 0 fails never "$one_failed"
expect "the tracer's crash after all passed, a passing second run" 0 passes once "$all_passed"
expect "the tracer's crash after all passed, a failing second run" 8 fails once "$all_passed"
expect "a program that ended during a case" 0 fails never "$ended_in_case"
expect "a tracer's crash before the program's summary" 0 fails never "$crash_before_summary"
expect "another sanitizer's report beside the tracer's crash" 0 fails never "$sanitizer_report"
expect "a failed global tear-down beside the tracer's crash" 0 fails never "$teardown_failed"
expect "a failed case in another program" 0 fails never "$all_passed" "$one_failed"

finish
