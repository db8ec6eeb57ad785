#!/usr/bin/env bash
# Installs what is needed, builds and runs the tests.
#   scripts/test.sh          the concurrency tests under ThreadSanitizer, each case in a process
#                            of its own, then every test (unit, integration, concurrency and
#                            screen tests) in one AddressSanitizer + UndefinedBehaviorSanitizer
#                            build, where each test program runs whole, its cases in an order
#                            shuffled anew (label whole; the seed is printed:
#                            --gtest_random_seed=<seed> runs that order again). There each case
#                            is also a test of its own, label alone, which this command leaves
#                            out: `ctest --preset asan -L alone` runs them.
#   scripts/test.sh debug    a plain debug build, every test
#   scripts/test.sh asan     only the AddressSanitizer + UndefinedBehaviorSanitizer part
#   scripts/test.sh tsan     only the ThreadSanitizer part
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-packages.sh

# A failed test is run a second time only when its one fault was LeakSanitizer's own tracer
# crashing during the process's leak check at exit (it prints "Tracer caught signal" and then
# reports a fatal error of its own; about one run in four of one test here), which says nothing of
# our code. Its output must then hold the program's closing summary (the last one: cases run in
# child processes print their own before it) saying that every case it started ran and passed or
# was skipped, and that crash after it. A failed case, a crash or time-out of a case (no closing
# summary), or any other sanitizer report fails at once, whatever else the output holds; so does
# the re-run, whose result is the test's. The first run's log (CTest's LastTest.log) holds each
# test's output after its "<n>/<total> Testing: <name>" line, up to the next such line.
tracer_crash_only() {  # tracer_crash_only <LastTest.log> <test name>
  want="$2" awk '
    /^[0-9]+\/[0-9]+ Testing: / {
      inside = (substr($0, index($0, " Testing: ") + 10) == ENVIRON["want"])
      next
    }
    !inside { next }
    index($0, "[  FAILED  ]") || / FAILED TESTS?$/ { fault = 1 }
    /ERROR: [A-Za-z]*Sanitizer|runtime error:|WARNING: ThreadSanitizer/ { fault = 1 }
    /^\[==========\] Running [0-9]+ tests? from / && !started { started = $3 + 0 }
    /^\[==========\] [0-9]+ tests? from .* ran\./ {
      ran = $2 + 0; passed = -1; skipped = 0; tracer = 0
    }
    /^\[  PASSED  \] [0-9]+ tests?\.$/ { passed = $4 + 0 }
    /^\[  SKIPPED \] [0-9]+ tests?, listed below:$/ { skipped = $4 + 0 }
    /Tracer caught signal/ { tracer = 1 }
    END { exit (!fault && tracer && ran > 0 && ran == started && passed + skipped == ran) ? 0 : 1 }
  ' "$1"
}

run_preset() {
  local preset="$1" build="build/$1" status=0
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  # The sanitizer presets build several sources as one unit: no two of them may bring functions
  # of one name that would overload each other there.
  if grep -q '^CMAKE_UNITY_BUILD:[A-Z]*=ON$' "$build/CMakeCache.txt"; then
    scripts/check-unity-names.sh "$build"
  fi
  ctest --preset "$preset" -LE '^alone$' -j "$(nproc)" || status=$?
  [ "$status" -eq 0 ] && return 0
  local failed="$build/Testing/Temporary/LastTestsFailed.log"
  local log="$build/Testing/Temporary/LastTest.log"
  [ -s "$failed" ] || return "$status"
  local again=()
  while IFS=: read -r _ name; do
    [ -n "$name" ] || continue
    if tracer_crash_only "$log" "$name"; then
      again+=("$name")
    else
      echo "Failed, not only a leak-checker crash: $name" >&2
      return 1
    fi
  done <"$failed"
  [ ${#again[@]} -gt 0 ] || return "$status"
  echo "Run again after the leak checker's own crash: ${again[*]}"
  local pattern
  pattern="$(printf '%s\n' "${again[@]}" | sed 's/[][\.*^$+?(){}|/]/\\&/g' | paste -sd'|')"
  ctest --preset "$preset" -R "^($pattern)\$"
}

case "${1:-all}" in
  all)
    run_preset tsan
    run_preset asan
    ;;
  debug | asan | tsan) run_preset "$1" ;;
  *)
    echo "usage: scripts/test.sh [debug|asan|tsan]" >&2
    exit 2
    ;;
esac
