#!/usr/bin/env bash
# Cold start: process start until window main's page has loaded, for the real
# program and for a minimal WebKitGTK program serving the same packed page
# from a custom scheme. Runs both alternately on one virtual display and
# prints the medians and their ratio.
set -euo pipefail
cd "$(dirname "$0")/.."
RUNS=${RUNS:-7}
BUILD_DIR=${BUILD_DIR:-build}
if [ -z "${VASK_BENCH_INNER:-}" ]; then
  exec env VASK_BENCH_INNER=1 xvfb-run -a -s "-screen 0 1920x1080x24" "$0" "$@"
fi
export NO_AT_BRIDGE=1

# Prints the milliseconds from start until the program prints "page loaded".
time_to_load() {
  local home start end pid
  home=$(mktemp -d)
  start=$(date +%s%N)
  HOME=$home XDG_DATA_HOME=$home/data "$@" >"$home/out" 2>&1 &
  pid=$!
  for _ in $(seq 3000); do
    grep -q "page loaded" "$home/out" && break
    sleep 0.005
  done
  end=$(date +%s%N)
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  rm -rf "$home"
  echo $(( (end - start) / 1000000 ))
}

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

ours=() base=()
for i in $(seq "$RUNS"); do
  ours+=("$(time_to_load "$BUILD_DIR/vask-desktop")")
  base+=("$(time_to_load "$BUILD_DIR/bench/minimal_webview")")
done
m_ours=$(printf '%s\n' "${ours[@]}" | median)
m_base=$(printf '%s\n' "${base[@]}" | median)
printf 'cold start to page loaded (median of %d)\n' "$RUNS"
printf '  vask-desktop     %5d ms   (%s)\n' "$m_ours" "${ours[*]}"
printf '  minimal webview  %5d ms   (%s)\n' "$m_base" "${base[*]}"
awk -v a="$m_ours" -v b="$m_base" 'BEGIN { printf "  ratio            %5.2fx\n", a / b }'
