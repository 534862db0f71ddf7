#!/usr/bin/env bash
# Runs every fuzzer of build-fuzz for SECONDS each: usage
#   scripts/run-fuzzers.sh FUZZ_DIR CORPUS SECONDS [JOBS]
# Each starts from its committed seeds (fuzz/seeds/KIND), what it found
# before (FUZZ_DIR/found/KIND) and, where the shared corpus lies beside the
# checkout, the files of its format there; each has its format's dictionary
# (fuzz/dict/KIND.dict). With JOBS above 1 a fuzzer runs in libFuzzer's fork
# mode on that many cores. A line per fuzzer gives its runs and runs per
# second; its whole output is in FUZZ_DIR/KIND.log. Any finding fails.
set -euo pipefail
cd "$(dirname "$0")/.."
fuzz_dir=$1 corpus=$2 seconds=$3 jobs=${4:-1}

corpus_dirs() {
  case $1 in
    bmp) echo "$corpus/bmpsuite-2.8/g $corpus/bmpsuite-2.8/q $corpus/bmpsuite-2.8/b" ;;
    jpeg) echo "$corpus/jpeg/testimages $corpus/jpeg/testimages/history" ;;
    ico) echo "$corpus/ico/mozilla-reftest" ;;
    metafile) echo "$corpus/metafile/libwmf/examples" ;;
    png) echo "$corpus/bmpsuite-2.8/html $corpus/ico/mozilla-reftest/ico-png" ;;
  esac
}

for kind in bmp jpeg data ico metafile png; do
  found=$fuzz_dir/found/$kind
  mkdir -p "$found"
  dirs=()
  for d in $(corpus_dirs $kind); do [ -d "$d" ] && dirs+=("$d"); done
  mode=()
  [ "$jobs" -gt 1 ] && mode=(-fork="$jobs" -ignore_crashes=0)
  log=$fuzz_dir/$kind.log
  if ! "$fuzz_dir/fuzz/fuzz_$kind" -max_total_time="$seconds" -print_final_stats=1 \
      -artifact_prefix="$fuzz_dir/" -dict="fuzz/dict/$kind.dict" "${mode[@]}" \
      "$found" "fuzz/seeds/$kind" "${dirs[@]}" >"$log" 2>&1; then
    tail -40 "$log"
    echo "fuzz_$kind: a finding, see $log" >&2
    exit 1
  fi
  runs=$(grep -oE '^stat::number_of_executed_units: *[0-9]+|^#[0-9]+' "$log" | tail -1 | grep -oE '[0-9]+$' || true)
  echo "fuzz_$kind: ${runs:-?} runs in ${seconds} s ($(( ${runs:-0} / seconds )) per second) on $jobs core(s)"
done
