#!/usr/bin/env bash
# Builds the project with AddressSanitizer and UndefinedBehaviorSanitizer in
# build-asan/ and runs the whole Linux test suite there, under a virtual X
# display as scripts/test.sh does. Any sanitizer report fails its test.
set -euo pipefail
cd "$(dirname "$0")/.."
start=$(date +%s)
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build-asan -DVANTREL_SANITIZE=ON >/dev/null
cmake --build build-asan -j"$jobs" >/dev/null

# Tests that cannot mean anything under the sanitizers, by name, with the reason:
excluded=(
)
filter=$(IFS='|'; echo "${excluded[*]}")

export ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1:check_initialization_order=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
status=0
(cd build-asan && xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure -j"$jobs" ${filter:+-E "$filter"}) ||
  status=$?
echo "sanitize: building and testing took $(( $(date +%s) - start )) s"
exit $status
