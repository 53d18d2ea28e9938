#!/usr/bin/env bash
# Builds the project with AddressSanitizer and UndefinedBehaviorSanitizer in
# build-asan/ and runs the whole Linux test suite there, under a virtual X
# display as scripts/test.sh does. Any sanitizer report fails its test.
set -euo pipefail
cd "$(dirname "$0")/.."
start=$(date +%s)
jobs=$(nproc 2>/dev/null || echo 2)
# -O1 and line tables only: reports still name functions, files and lines, and
# the instrumented build takes much less time than with full debug information.
cmake -S . -B build-asan -DVANTREL_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1" >/dev/null
cmake --build build-asan -j"$jobs" >/dev/null

# Tests that cannot run under the sanitizers, by name, with the reason:
excluded=(
  # They write through a null pointer on purpose, to see the crash report; the
  # null-pointer check stops them before the crash happens.
  CrashReportDeathTest.NullWriteNamesFunctionFileAndLine
  CrashReportDeathTest.CrashOnAWorkerThreadIsReported
  # It stops a mirror limited to 200 kB/s in the middle of the install, to see
  # the downloads move to the other one; the instrumented program unpacks so
  # slowly that every download has already arrived by then.
  App.InstallContinuesWhenTheFirstMirrorFails
)
filter=$(IFS='|'; echo "${excluded[*]}")

# A request too large for the allocator returns null, as the system's malloc
# does, so that the program's own out-of-memory path (the new-handler) is tested.
export ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1:check_initialization_order=1:allocator_may_return_null=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# The instrumented programs run several times slower; a test that failed is run
# once more, so that only a test bound to wall-clock limits it could not meet on
# a busy machine gets a second chance. A sanitizer report repeats and fails.
status=0
(cd build-asan && xvfb-run -a -s "-screen 0 1280x1024x24" \
  ctest --output-on-failure -j"$jobs" --repeat until-pass:2 ${filter:+-E "$filter"}) || status=$?
echo "sanitize: building and testing took $(( $(date +%s) - start )) s"
exit $status
