#!/usr/bin/env bash
# Filming a module with every display to each video format, as a multiple of
# real time, beside a run that only records the WAV: bench/video_speed.sh [MODULE] [RUNS]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
module=${1:-$here/assets/demo.mod}
runs=${2:-1}
exe="$here/build/tonvala"
[ -x "$exe" ] || { echo "build tonvala first (scripts/test or scripts/play)" >&2; exit 1; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# seconds OUTPUT-OPTION: the mean wall time of one run
seconds() {
  local start end
  start=$(date +%s.%N)
  for _ in $(seq "$runs"); do "$exe" "$1" --report="$out/report.txt" 01111000 "$module" >/dev/null; done
  end=$(date +%s.%N)
  awk -v s="$start" -v e="$end" -v n="$runs" 'BEGIN { printf "%.3f", (e - s) / n }'
}

wav=$(seconds "--wav=$out/out.wav")
song=$(awk -F= '$1 == "virtual_ticks" { printf "%.1f", $2 / 1193180 }' "$out/report.txt")
printf "%-6s %.1f s of song in %6.2f s: %5.0f times real time\n" wav "$song" "$wav" "$(awk -v a="$song" -v b="$wav" 'BEGIN { print a / b }')"
for format in mkv mp4 webm; do
  t=$(seconds "--video=$out/out.$format")
  size=$(stat -c %s "$out/out.$format")
  awk -v f="$format" -v s="$song" -v t="$t" -v w="$wav" -v b="$size" 'BEGIN {
    printf "%-6s %.1f s of song in %6.2f s: %5.1f times real time, %.2f s more than the WAV, %.1f MB\n",
           f, s, t, s / t, t - w, b / 1e6 }'
done
