#!/usr/bin/env bash
# A directory of modules rendered to WAV files as one list, one module at a
# time (--jobs=1) and with the default of one job per processor, beside the
# same single runs started by xargs -P8; every way must give the same files.
#   bench/batch_speed.sh [COUNT] [PROGRAM]   (500 copies of the demo, tonvala)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
count=${1:-500}
exe="$here/build/${2:-tonvala}"
[ -x "$exe" ] || { echo "build ${2:-tonvala} first (scripts/test or scripts/play)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/modules" "$work/xargs"
for i in $(seq -w "$count"); do cp "$here/assets/demo.mod" "$work/modules/M$i.MOD"; done

# Seconds of wall time the command takes.
timed() {
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1 || true
  end=$(date +%s.%N)
  awk -v s="$start" -v e="$end" 'BEGIN { printf "%.2f", e - s }'
}

serial=$(timed "$exe" --jobs=1 --wav="$work/serial" 00000000 "$work/modules")
eight=$(timed "$exe" --jobs=8 --wav="$work/eight" 00000000 "$work/modules")
default=$(timed "$exe" --wav="$work/default" 00000000 "$work/modules")
pieces=$(cd "$work/modules" && timed sh -c "ls | xargs -P8 -I{} '$exe' --wav='$work/xargs/{}.wav' 00000000 {}")
for dir in eight default; do
  diff -q <(cd "$work/serial" && md5sum ./*) <(cd "$work/$dir" && md5sum ./*) >/dev/null ||
    { echo "the list with $dir jobs wrote other files" >&2; exit 1; }
done
echo "$count modules on $(nproc) processors, $(basename "$exe"):"
printf '  one list, --jobs=1      %6s s\n' "$serial"
printf '  one list, --jobs=8      %6s s\n' "$eight"
printf '  one list, default jobs  %6s s\n' "$default"
printf '  xargs -P8 single runs   %6s s\n' "$pieces"
