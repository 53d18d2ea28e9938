#!/usr/bin/env bash
# Builds the fuzz targets of tests/fuzz (clang's libFuzzer with AddressSanitizer
# and UndefinedBehaviorSanitizer) in build-fuzz/ and runs each for SECONDS, from
# its seed corpus (tests/fuzz/corpus/TARGET, read only; new inputs go to
# build-fuzz/corpus/TARGET) with its dictionary. Any finding (a crash, a sanitizer
# report, a failed invariant, a time-out, a leak) makes the status non-zero and
# leaves the input in build-fuzz/findings/. Options after SECONDS go to libFuzzer.
#
#   bash scripts/fuzz.sh TARGET|all SECONDS [LIBFUZZER_OPTION...]
set -euo pipefail
cd "$(dirname "$0")/.."
start=$(date +%s)
all_targets="serverlist directory pref http zip xmap state partial signature chunkindex"
if [ $# -lt 2 ] || ! [[ $2 =~ ^[0-9]+$ ]]; then
  echo "usage: $0 TARGET|all SECONDS [LIBFUZZER_OPTION...]  (targets: $all_targets)" >&2
  exit 2
fi
which=$1 seconds=$2
shift 2
if [ "$which" = all ]; then
  targets=$all_targets
elif [[ " $all_targets " == *" $which "* ]]; then
  targets=$which
else
  echo "fuzz: no target '$which' (targets: $all_targets)" >&2
  exit 2
fi
if ! command -v clang++ >/dev/null; then
  echo "fuzz: clang++ is missing; install the packages of scripts/packages.txt (scripts/setup.sh)" >&2
  exit 1
fi

jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build-fuzz -DVANTREL_FUZZ=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build build-fuzz -j"$jobs" --target $(printf 'fuzz_%s ' $targets) >/dev/null

out=$PWD/build-fuzz
mkdir -p "$out/findings"
# The targets' scratch folders: every input is written to a file and read back,
# which in memory (tmpfs) is some twenty times faster than on disk.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
  export TMPDIR=$(mktemp -d /dev/shm/vantrel-fuzz-XXXXXX)
  trap 'rm -rf "$TMPDIR"' EXIT
else
  mkdir -p "$out/tmp"
  export TMPDIR=$out/tmp
fi
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
status=0
for t in $targets; do
  mkdir -p "$out/corpus/$t"
  log=$out/fuzz-$t.log
  max_len=4096
  [ "$t" = zip ] && max_len=16384  # room for archives of a few deflated members
  rc=0
  "$out/fuzz/fuzz_$t" "$out/corpus/$t" "tests/fuzz/corpus/$t" -dict="tests/fuzz/dict/$t.dict" \
    -max_total_time="$seconds" -max_len=$max_len -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$out/findings/$t-" -print_final_stats=1 "$@" >"$log" 2>&1 || rc=$?
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  took=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$log" | tail -1)
  if [ $rc -ne 0 ]; then
    status=1
    tail -n 40 "$log" >&2
    echo "fuzz: $t FOUND A FAULT (status $rc); input in build-fuzz/findings/, log in $log" >&2
  else
    echo "fuzz: $t ${took:-$seconds} s, ${execs:-?} executions, ${rate:-?}/s, no finding"
  fi
done
echo "fuzz: building and running took $(( $(date +%s) - start )) s"
exit $status
