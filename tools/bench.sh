#!/bin/sh
# Every benchmark of the door, each figure with its ratio against its reference or target.
# Usage: tools/bench.sh BUILD_DIR [IDLE_SECONDS]
set -e
build=$1
idle=${2:-${IDLE_SECONDS:-60}}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

"$build/kabloom_bench" --benchmark_format=json >"$out/bench.json" 2>/dev/null
python3 -c "
import json, sys
scale = {'ns': 1e-6, 'us': 1e-3, 'ms': 1.0, 's': 1e3}
for b in json.load(open(sys.argv[1]))['benchmarks']:
    print(b['name'], b['real_time'] * scale[b['time_unit']])" "$out/bench.json" >"$out/bench.txt"
ms() { awk -v n="$1" '$1==n {print $2}' "$out/bench.txt"; }  # real time in ms
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }

# cat of the same 1 MiB screen into a pipe, best of 20.
screen=/tmp/kabloom_bench_screen.ans
cat_ms=$(python3 -c "
import subprocess, time
best = 1e9
for _ in range(20):
    t = time.perf_counter()
    subprocess.run('cat $screen | cat >/dev/null', shell=True, check=True)
    best = min(best, time.perf_counter() - t)
print(best * 1000)")

echo "figure                               value        reference/target   ratio"
for case in BM_TypeFileToPipe BM_TypeFileToPipeOutBuff; do
  v=$(ms $case)
  printf '%-36s %8.2f ms  cat %.2f ms (<=1.5x)  %s\n' "$case" "$v" "$cat_ms" "$(ratio "$v" "$cat_ms")"
done
# The same screen shown by a whole door process and by cat, to a pipe and to a pty.
python3 tools/bench_show.py "$build/kabloom_show" "$screen" >"$out/show.txt"
show() { awk -v n="$1" '$1==n {print $2}' "$out/show.txt"; }
for sink in pipe pty; do
  v=$(show door_syscalls_$sink) c=$(show cat_syscalls_$sink)
  printf '%-36s %8d     cat %d (<=1.5x)  %s\n' "show_syscalls_$sink" "$v" "$c" "$(ratio "$v" "$c")"
  v=$(show door_wall_$sink) c=$(show cat_wall_$sink)
  printf '%-36s %8.2f ms  cat %.2f ms (<=1.3x)  %s\n' "show_wall_$sink" "$v" "$c" "$(ratio "$v" "$c")"
done
raw=$(ms BM_PlayerFileRawRead)
copy=$(ms BM_PlayerFileCopy)
for case in BM_LoadPlayer BM_SavePlayer; do
  v=$(ms $case)
  printf '%-36s %8.2f ms  raw read %.2f ms (<=2x)  %s\n' "$case" "$v" "$raw" "$(ratio "$v" "$raw")"
done
v=$(ms BM_SortPlayers)
printf '%-36s %8.2f ms  copy %.2f ms (<=3x)  %s\n' BM_SortPlayers "$v" "$copy" "$(ratio "$v" "$copy")"

python3 tools/bench_game.py "$build/kabloom" "$idle" >"$out/game.txt"
fig() { awk -v n="$1" '$1==n {print $2}' "$out/game.txt"; }
printf '%-36s %8.6f s/s  target 0.0005  %s\n' idle_cpu_per_wall "$(fig idle_cpu_per_wall)" \
  "$(ratio "$(fig idle_cpu_per_wall)" 0.0005)"
for q in median p90; do
  printf '%-36s %8.3f ms  target 1 ms  %s\n' answer_latency_$q "$(fig answer_latency_$q)" \
    "$(ratio "$(fig answer_latency_$q)" 1)"
done
printf '%-36s %8.2f MiB  target 3 MiB  %s\n' peak_rss "$(fig peak_rss)" "$(ratio "$(fig peak_rss)" 3)"

python3 tools/bench_startup.py "$build/kabloom" "$build/startup_ref" >"$out/startup.txt"
start() { awk -v n="$1" '$1==n {print $2}' "$out/startup.txt"; }
printf '%-36s %8.3f ms  C opening the drop file %.3f ms (<=1.5x)  %s\n' start_to_title_byte \
  "$(start startup_door)" "$(start startup_reference)" "$(start startup_ratio)"

# 255 nodes at once on one player file, each caller on a pty of its own (NODES, NODE_SECONDS).
nodes=${NODES:-255}
# Then the same callers against the floor program, whose figures are the host's share.
python3 tools/bench_nodes.py "$build/kabloom" --nodes "$nodes" --seconds "${NODE_SECONDS:-60}" \
  --floor "$build/node_floor" >"$out/nodes.txt" || true
node() { awk -v n="$1" '$1==n {print $2}' "$out/nodes.txt"; }
echo "$nodes nodes on one host: $(awk '/^moves/ {print $2, "moves,", $4, "games"}' "$out/nodes.txt"),\
 load average $(awk '/^nodes/ {print $9}' "$out/nodes.txt")"
printf '%-36s %8.3f ms  target 2 ms  %s\n' nodes_answer_p99 "$(node answer_latency_p99)" \
  "$(ratio "$(node answer_latency_p99)" 2)"
printf '%-36s %8.3f ms  floor %.3f ms  %s\n' nodes_answer_p99_floor "$(node answer_latency_p99)" \
  "$(node floor_latency_p99)" "$(node answer_over_floor_p99)"
printf '%-36s %8.3f ms  target 50 ms  %s\n' nodes_answer_max "$(node answer_latency_max)" \
  "$(ratio "$(node answer_latency_max)" 50)"
printf '%-36s %8.3f ms  floor %.3f ms  %s\n' nodes_answer_max_floor "$(node answer_latency_max)" \
  "$(node floor_latency_max)" "$(node answer_over_floor_max)"
printf '%-36s %8.3f ms  target 50 ms  %s\n' nodes_lock_stall_max "$(node lock_stall_max)" \
  "$(ratio "$(node lock_stall_max)" 50)"
printf '%-36s %8.2f s\n' nodes_cpu_sum "$(node nodes_cpu_sum)"
printf '%-36s %8.1f MiB (one node at most %s MiB)\n' nodes_peak_rss_sum \
  "$(node nodes_peak_rss_sum)" "$(node nodes_peak_rss_max)"
grep -v -E '^(nodes|answer_|lock_|moves|floor_)' "$out/nodes.txt"

echo "stress: 64 processes x 1000 cycles"
start=$(date +%s)
KABLOOM_STRESS_FULL=1 "$build/e2e_tests" --gtest_filter='StressTest.*' --gtest_brief=1 | tail -1
echo "stress took $(( $(date +%s) - start )) s"
