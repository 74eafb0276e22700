#!/usr/bin/env bash
# Whole-program rendering of a module to a WAV file, as a multiple of real
# time, for both builds: bench/program_speed.sh [MODULE] [RUNS]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
module=${1:-$here/assets/demo.mod}
runs=${2:-5}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for program in tonvala tonvala-s; do
  exe="$here/build/$program"
  [ -x "$exe" ] || { echo "build $program first (scripts/test or scripts/play)" >&2; exit 1; }
  start=$(date +%s.%N)
  for _ in $(seq "$runs"); do "$exe" --wav="$out/out.wav" --report="$out/report.txt" 00000000 "$module" >/dev/null; done
  end=$(date +%s.%N)
  frames=$(grep '^pcm_card_frames_played=' "$out/report.txt" | cut -d= -f2)
  rate=$(grep '^pcm_card_frame_rate=' "$out/report.txt" | cut -d= -f2)
  awk -v p="$program" -v s="$start" -v e="$end" -v n="$runs" -v f="$frames" -v r="$rate" 'BEGIN {
    per = (e - s) / n; song = f / r;
    printf "%-10s %.1f s of sound in %.1f ms: %.0f times real time\n", p, song, per * 1000, song / per }'
done
