#!/bin/sh
# Builds the fuzz targets (clang, ASan, UBSan, libFuzzer) in build-fuzz/ and runs each for a
# bounded time on a copy of its seed corpus. Usage: fuzz/run.sh [seconds per target, 60]
# Exits non-zero when any target finds a crash, a hang or a sanitizer report; the input that
# did it is left in build-fuzz/artifacts/<target>/.
set -eu
seconds=${1:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-fuzz
targets="dropfile playerfile monthfiles filedisplay console telnet keys league"

sh "$root/tools/ensure-packages.sh" clang libclang-rt-14-dev cmake make pkg-config \
  libncurses-dev libtelnet-dev libinih-dev zlib1g-dev
cmake -S "$root/fuzz" -B "$build" -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=""
for target in $targets; do
  cp -r "$root/fuzz/corpus/$target" "$work/$target"
  artifacts=$build/artifacts/$target
  mkdir -p "$artifacts"
  log=$build/$target.log
  # Absolute paths throughout: the drop-file target changes its directory.
  if "$build/${target}_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$artifacts/" "$work/$target" >"$log" 2>&1; then
    echo "$target: ok ($(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" |
      grep -o '[0-9]*$') runs in ${seconds}s)"
  else
    echo "$target: FAILED, see $log; input in $artifacts/"
    grep -m 20 -E 'ERROR|SUMMARY|check failed|#[0-9]+ 0x' "$log" || tail -n 20 "$log"
    failed="$failed $target"
  fi
done

if [ -n "$failed" ]; then
  echo "fuzzing found problems in:$failed"
  exit 1
fi
echo "fuzzing: every target ran ${seconds}s without a finding"
