#!/usr/bin/env bash
# Cold start, for the real program and for a minimal WebKitGTK program serving
# the same packed page from a custom scheme, run alternately on one virtual
# display:
#   - process start until window main's page has loaded (both print it);
#   - process start until the screen shows it, judged from screenshots: the
#     connect screen's first contentful paint (its text on screen) for the
#     program, the page's first paint for the minimal one.
# Prints the medians and their ratios.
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

# Prints the milliseconds from start until the window named $2 shows $1
# ("content" or "painted"; see bench/paint_time.py).
time_to_paint() {
  local what=$1 window=$2 home ms
  shift 2
  home=$(mktemp -d)
  ms=$(HOME=$home XDG_DATA_HOME=$home/data /usr/bin/python3 bench/paint_time.py "$what" "$window" -- "$@")
  rm -rf "$home"
  echo "$ms"
}

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

ours=() base=() ours_paint=() base_paint=()
for i in $(seq "$RUNS"); do
  ours+=("$(time_to_load "$BUILD_DIR/vask-desktop")")
  base+=("$(time_to_load "$BUILD_DIR/bench/minimal_webview")")
  ours_paint+=("$(time_to_paint content '^Vask$' "$BUILD_DIR/vask-desktop")")
  base_paint+=("$(time_to_paint painted '^minimal webview$' "$BUILD_DIR/bench/minimal_webview")")
done
m_ours=$(printf '%s\n' "${ours[@]}" | median)
m_base=$(printf '%s\n' "${base[@]}" | median)
p_ours=$(printf '%s\n' "${ours_paint[@]}" | median)
p_base=$(printf '%s\n' "${base_paint[@]}" | median)
printf 'cold start to page loaded (median of %d)\n' "$RUNS"
printf '  vask-desktop     %5d ms   (%s)\n' "$m_ours" "${ours[*]}"
printf '  minimal webview  %5d ms   (%s)\n' "$m_base" "${base[*]}"
awk -v a="$m_ours" -v b="$m_base" 'BEGIN { printf "  ratio            %5.2fx\n", a / b }'
printf 'cold start to first contentful paint: the connect screen against the minimal page painted (median of %d)\n' "$RUNS"
printf '  vask-desktop     %5d ms   (%s)\n' "$p_ours" "${ours_paint[*]}"
printf '  minimal webview  %5d ms   (%s)\n' "$p_base" "${base_paint[*]}"
awk -v a="$p_ours" -v b="$p_base" 'BEGIN { printf "  ratio            %5.2fx   (goal 1.40x)\n", a / b }'
