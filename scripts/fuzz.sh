#!/usr/bin/env bash
# Builds the libFuzzer targets with clang++ in build-fuzz and runs them.
#
#   scripts/fuzz.sh [--time S] [--runs N] [--workers W] [--no-build] [TARGET...]
#
#   --time S      seconds each fuzzer process runs (default 5; 0: no limit,
#                 until --runs or Ctrl-C)
#   --runs N      stop a target after N executions, shared over its workers
#   --workers W   fuzzer processes per target, on one shared corpus (default 1)
#   --no-build    run what build-fuzz already holds
#   TARGET        settings, calibration, profile, scenario, key_script, ...
#                 (default: every target in build-fuzz/fuzzers.txt)
#
# Every target runs at the same time. Each keeps its corpus in
# build-fuzz/corpus/TARGET (it grows from run to run, and is cut down to
# what adds coverage after a run of a minute or more), seeded from
# fuzz/seeds/TARGET and, for profiles, the program's own .bap files in data/.
# A finding is written to build-fuzz/findings/ and makes the script fail;
# rerun it with build-fuzz/bin/TARGET_fuzz FILE. Each process logs to
# build-fuzz/logs/TARGET.PID.WORKER.log.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build="$top/build-fuzz"

time_limit=5
runs=0
workers=1
do_build=1
targets=()
while [ $# -gt 0 ]; do
  case "$1" in
    --time) time_limit=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --workers) workers=$2; shift 2 ;;
    --no-build) do_build=0; shift ;;
    -h|--help) awk 'NR > 1 && /^#/ { sub(/^# ?/, ""); print; next } NR > 1 { exit }' "$0"; exit 0 ;;
    -*) echo "fuzz.sh: unknown option $1" >&2; exit 2 ;;
    *) targets+=("$1"); shift ;;
  esac
done

if [ "$do_build" = 1 ]; then
  "$top/scripts/setup.sh" --fuzz
  CXX=clang++ cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DZEL_FUZZ=ON -DZEL_TESTS=OFF -DZEL_BENCH=OFF >/dev/null
  cmake --build "$build" --parallel "${ZEL_BUILD_JOBS:-6}" >/dev/null
fi

if [ ${#targets[@]} -eq 0 ]; then
  mapfile -t targets < "$build/fuzzers.txt"
fi

mkdir -p "$build/findings" "$build/logs"
# Readable stacks, and a finding is a failure.
export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

pids=()
logs=()
names=()
start=$(date +%s)
for t in "${targets[@]}"; do
  bin="$build/bin/${t}_fuzz"
  if [ ! -x "$bin" ]; then
    echo "fuzz.sh: no fuzzer $bin" >&2
    exit 2
  fi
  corpus="$build/corpus/$t"
  mkdir -p "$corpus"
  seeds=()
  [ -d "$top/fuzz/seeds/$t" ] && seeds+=("$top/fuzz/seeds/$t")
  if [ "$t" = profile ]; then
    mkdir -p "$build/seeds/profile"
    cp "$top"/data/*.bap "$build/seeds/profile/"
    seeds+=("$build/seeds/profile")
  fi
  args=(-max_total_time="$time_limit" -print_final_stats=1 -timeout=10 -rss_limit_mb=2048
        -artifact_prefix="$build/findings/$t-")
  [ -f "$top/fuzz/dict/$t.dict" ] && args+=(-dict="$top/fuzz/dict/$t.dict")
  [ "$runs" != 0 ] && args+=(-runs=$(( (runs + workers - 1) / workers )))
  for ((w = 1; w <= workers; w++)); do
    log="$build/logs/$t.$$.$w.log"  # one script may run beside another
    # Only the first worker reads the seeds; all share the corpus.
    if [ "$w" = 1 ]; then
      "$bin" "${args[@]}" "$corpus" "${seeds[@]}" >"$log" 2>&1 &
    else
      "$bin" "${args[@]}" -seed="$w$RANDOM" "$corpus" >"$log" 2>&1 &
    fi
    pids+=($!)
    logs+=("$log")
    names+=("$t")
  done
done

stop() {
  for p in "${pids[@]}"; do kill -INT "$p" 2>/dev/null || true; done
}
trap stop INT TERM

failed=0
declare -A executions=() seconds=()
for i in "${!pids[@]}"; do
  status=0
  wait "${pids[$i]}" || status=$?
  # The fuzzer's temporary folder, when it could not remove it itself.
  rm -rf /dev/shm/zel-fuzz-"${pids[$i]}"-* "${TMPDIR:-/tmp}"/zel-fuzz-"${pids[$i]}"-*
  t=${names[$i]}
  n=$(sed -n 's/^stat::number_of_executed_units: *//p' "${logs[$i]}" | tail -1)
  executions[$t]=$(( ${executions[$t]:-0} + ${n:-0} ))
  secs=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "${logs[$i]}" | tail -1)
  [ "${secs:-0}" -gt "${seconds[$t]:-0}" ] && seconds[$t]=$secs
  # 72: stopped by Ctrl-C, not a finding.
  if { [ "$status" != 0 ] && [ "$status" != 72 ]; } ||
     grep -qE "Test unit written|^SUMMARY: " "${logs[$i]}"; then
    failed=1
    echo "== $t: FINDING (exit $status), log ${logs[$i]}" >&2
    grep -E "ERROR|runtime error|SUMMARY|Test unit written|zel fuzz:" "${logs[$i]}" | head -20 >&2 || true
  fi
done
elapsed=$(( $(date +%s) - start ))
# libFuzzer keeps every input it ever added; after a long run the corpus is
# cut down to the inputs that still add coverage, so that the next run
# (the test command's few seconds among them) does not spend its time
# reading thousands of them first.
if [ "$failed" = 0 ] && [ "$elapsed" -ge 60 ]; then
  for t in "${targets[@]}"; do
    corpus="$build/corpus/$t"
    rm -rf "$corpus.merged"
    mkdir -p "$corpus.merged"
    if "$build/bin/${t}_fuzz" -merge=1 "$corpus.merged" "$corpus" >"$build/logs/$t.$$.merge.log" 2>&1; then
      rm -rf "$corpus"
      mv "$corpus.merged" "$corpus"
    else
      rm -rf "$corpus.merged"
    fi
  done
fi
for t in "${targets[@]}"; do
  printf 'fuzz %-14s %12d executions in %6ss\n' "$t" "${executions[$t]:-0}" "${seconds[$t]:-?}"
done
echo "fuzz: ${#targets[@]} targets, $workers worker(s) each, ${elapsed}s"
exit $failed
