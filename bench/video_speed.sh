#!/usr/bin/env bash
# Filming a module with every display to each video format, as a multiple of
# real time, beside a run that only records the WAV, with the CPU time each
# frame took, the cores the run kept busy, the file's size per minute of
# song and the most memory the run held (with GNU time installed; the last
# lines film the lossless format at 720p and 1080p as well, and set the
# lossless film's figures against its bounds):
# bench/video_speed.sh [MODULE] [RUNS]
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

# measure OPTION...: the mean wall and CPU (user and system) seconds of one run
measure() {
  local TIMEFORMAT="%R %U %S" times
  times=$( { time (for _ in $(seq "$runs"); do "$exe" "$@" --report="$out/report.txt" 01111000 "$module" >/dev/null; done) ; } 2>&1)
  awk -v n="$runs" '{ printf "%.3f %.3f\n", $1 / n, ($2 + $3) / n }' <<<"$times"
}

read -r wav wavCpu < <(measure "--wav=$out/out.wav")
song=$(awk -F= '$1 == "virtual_ticks" { printf "%.1f", $2 / 1193180 }' "$out/report.txt")
printf "%-5s %.1f s of song in %6.2f s: %5.0f times real time\n" wav "$song" "$wav" "$(awk -v a="$song" -v b="$wav" 'BEGIN { print a / b }')"
# peak OPTION...: the most memory one run held, in MB
peak() {
  if [ -x /usr/bin/time ]; then
    /usr/bin/time -f %M "$exe" "$@" 01111000 "$module" 2>&1 >/dev/null | tail -n 1 | awk '{ printf "%.0f", $1 / 1024 }'
  else
    echo "?"
  fi
}

for case in mkv mp4 webm mkv:720p mkv:1080p; do
  format=${case%%:*}
  size_option=()
  [ "$case" != "$format" ] && size_option=("--video-size=${case#*:}")
  read -r t cpu < <(measure "--video=$out/out.$format" "${size_option[@]}")
  size=$(stat -c %s "$out/out.$format")
  memory=$(peak "--video=$out/out.$format" "${size_option[@]}")
  awk -v f="$case" -v s="$song" -v t="$t" -v c="$cpu" -v w="$wav" -v b="$size" -v m="$memory" -v fps=60 'BEGIN {
    printf "%-9s %.1f s of song in %6.2f s: %5.1f times real time, %.2f s more than the WAV, %.1f MB (%.1f MB a minute), %s MB memory, %.2f ms CPU a frame on %.1f cores\n",
           f, s, t, s / t, t - w, b / 1e6, b / 1e6 * 60 / s, m, c * 1000 / (s * fps), c / t }'
  [ "$case" = mkv ] && lossless=("$t" "$size" "$memory")
done
# The lossless film at 640x480 with every display on: at most 10 MB a
# minute with its sound, at most 150 MB of memory.
awk -v s="$song" -v t="${lossless[0]}" -v b="${lossless[1]}" -v m="${lossless[2]}" 'BEGIN {
  mb = b / 1e6 * 60 / s
  printf "lossless: %.1f MB a minute (bound 10: %s), %.1f times real time, %s MB memory (bound 150: %s)\n",
         mb, mb <= 10 ? "within" : "OVER", s / t, m, m == "?" ? "unmeasured" : (m <= 150 ? "within" : "OVER") }'
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
