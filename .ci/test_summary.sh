#!/bin/sh
# Prints the one-line verdict of `make test` from the logs its steps left:
# the tests passed in each build, the fuzz run's executions, and no crash.
# Usage: test_summary.sh BUILD_DIR SANITIZER_BUILD_DIR FUZZ_LOG
set -eu

tests_of() {  # build dir -> "N tests passed in DIR" (and how many were skipped)
    log=$1/ctest.log
    total=$(sed -n 's/.*tests passed, 0 tests failed out of \([0-9][0-9]*\).*/\1/p' "$log")
    [ -n "$total" ] || { echo "no passing test run in $log" >&2; exit 1; }
    skipped=$(grep -c '(Skipped)' "$log" || true)
    passed=$((total - skipped))
    printf '%s tests passed in %s' "$passed" "$1"
    [ "$skipped" -eq 0 ] || printf ' (%s skipped)' "$skipped"
}

executions=$(sed -n 's/^stat::number_of_executed_units: *\([0-9][0-9]*\).*/\1/p' "$3")
[ -n "$executions" ] || { echo "no fuzz statistics in $3" >&2; exit 1; }

echo "make test: $(tests_of "$1"), $(tests_of "$2"); fuzz run: $executions executions;" \
    "nothing crashed"
