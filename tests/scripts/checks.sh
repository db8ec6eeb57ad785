# shellcheck shell=bash
# Sourced by the script tests: check <description> <command...> counts the command as a passed or a
# failed check (naming a failed one), and finish prints the count and fails when any check failed.
passed=0
failed=0
check() {
  local what="$1"; shift
  if "$@"; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAILED: $what"; fi
}
finish() {
  echo "$passed passed, $failed failed"
  [ "$failed" -eq 0 ]
}
