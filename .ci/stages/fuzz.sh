#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer + UndefinedBehaviorSanitizer) and
# runs every one for a bounded time from its generated seed corpus, several at once. A crash, a
# leak, a sanitizer report, a broken invariant or an input that takes over 1 s fails the stage;
# the input is copied to tests/faults/fuzz_regressions/<target>/, where the replay test of the
# normal suite picks it up. Then runs the slow fault tests that the normal suite leaves out.
set -euo pipefail
cd "$(dirname "$0")/../.."

seconds=${ZEPHRAN_FUZZ_SECONDS:-20}  # per target, run $jobs at a time
jobs=$(nproc)

need=()
command -v clang++ >/dev/null || need+=(clang)
clang_resource=$(clang++ -print-resource-dir 2>/dev/null || true)
ls "$clang_resource"/lib/linux/libclang_rt.fuzzer-*.a >/dev/null 2>&1 || need+=(libclang-rt-dev)
if [ ${#need[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${need[@]}"
fi

build=build-fuzz
cmake -S . -B "$build" -DZEPHRAN_FUZZ=ON -DZEPHRAN_WERROR=ON -DZEPHRAN_BUILD_TESTS=OFF \
  -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j"$jobs" --target fuzz_targets

work="$build/fuzz/runs"
rm -rf "$work"
mkdir -p "$work"

run_target() {
  local target=$1 build=$2 work=$3 seconds=$4
  local corpus="$build/fuzz/corpus/$target" artifacts="$work/$target.artifacts"
  mkdir -p "$corpus" "$artifacts"
  local status=0
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$build/fuzz/$target" -max_total_time="$seconds" -timeout=1 -rss_limit_mb=2048 \
    -dict=fuzz/zephran.dict -artifact_prefix="$artifacts/" -print_final_stats=1 \
    "$corpus" "$build/fuzz/seeds/$target" >"$work/$target.log" 2>&1 || status=$?
  echo "$status" >"$work/$target.status"
}
export -f run_target

targets=()
for program in "$build"/fuzz/fuzz_*; do
  if [ -f "$program" ] && [ -x "$program" ]; then targets+=("$(basename "$program")"); fi
done
printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'run_target "$@"' _ {} "$build" "$work" "$seconds"

failed=0
printf '%-28s %12s %10s\n' target executions corpus
for target in "${targets[@]}"; do
  status=$(cat "$work/$target.status")
  runs=$(sed -n 's/^Done \([0-9]*\) runs.*/\1/p' "$work/$target.log" | tail -1)
  inputs=$(ls -1 "$build/fuzz/corpus/$target" | wc -l)
  printf '%-28s %12s %10s\n' "$target" "${runs:-?}" "$inputs"
  if [ "$status" != 0 ]; then
    failed=1
    echo "== $target failed (exit $status)"
    grep -E 'ERROR|SUMMARY|invariant broken|runtime error|Test unit written' "$work/$target.log" | head -20 || true
    regressions="tests/faults/fuzz_regressions/$target"
    mkdir -p "$regressions"
    cp "$work/$target.artifacts"/* "$regressions/" 2>/dev/null || true
    echo "   input kept in $regressions/ (full log: $work/$target.log)"
  fi
done
[ "$failed" = 0 ] || { echo "fuzzing found faults"; exit 1; }

# The fault tests that take longer than the normal suite allows: a 4 GiB sparse file scanned for
# real. They need the test build that .ci/run made first.
if [ -x build/tests/zephran_tests ]; then
  echo "== large-file fault tests"
  ZEPHRAN_LARGE_FILE_TESTS=1 build/tests/zephran_tests --gtest_filter='LargeFile.*:BeyondFourGiB.*'
fi
