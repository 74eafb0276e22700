#!/usr/bin/env bash
# Filming a module with every display to each video format, as a multiple of
# real time, beside a run that only records the WAV, with the CPU time each
# frame took and the cores the run kept busy: bench/video_speed.sh [MODULE] [RUNS]
# The encoders spread over every core, so a busy machine shows in the
# multiple long before it shows in the CPU time.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
module=${1:-$here/assets/demo.mod}
runs=${2:-1}
exe="$here/build/tonvala"
[ -x "$exe" ] || { echo "build tonvala first (scripts/test or scripts/play)" >&2; exit 1; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# measure OUTPUT-OPTION: the mean wall and CPU (user and system) seconds of one run
measure() {
  local TIMEFORMAT="%R %U %S" times
  times=$( { time (for _ in $(seq "$runs"); do "$exe" "$1" --report="$out/report.txt" 01111000 "$module" >/dev/null; done) ; } 2>&1)
  awk -v n="$runs" '{ printf "%.3f %.3f\n", $1 / n, ($2 + $3) / n }' <<<"$times"
}

read -r wav wavCpu < <(measure "--wav=$out/out.wav")
song=$(awk -F= '$1 == "virtual_ticks" { printf "%.1f", $2 / 1193180 }' "$out/report.txt")
printf "%-5s %.1f s of song in %6.2f s: %5.0f times real time\n" wav "$song" "$wav" "$(awk -v a="$song" -v b="$wav" 'BEGIN { print a / b }')"
for format in mkv mp4 webm; do
  read -r t cpu < <(measure "--video=$out/out.$format")
  size=$(stat -c %s "$out/out.$format")
  awk -v f="$format" -v s="$song" -v t="$t" -v c="$cpu" -v w="$wav" -v b="$size" -v fps=60 'BEGIN {
    printf "%-5s %.1f s of song in %6.2f s: %5.1f times real time, %.2f s more than the WAV, %.1f MB, %.2f ms CPU a frame on %.1f cores\n",
           f, s, t, s / t, t - w, b / 1e6, c * 1000 / (s * fps), c / t }'
done
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
