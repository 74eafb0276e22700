#!/usr/bin/env bash
# Whole-program cost beside two other module players, used only as timing
# peers: bench/peers.sh [MODULE] [RUNS] [SECONDS]
#
#   1. the module rendered to a WAV on the text screen, against xmp writing a
#      WAV with nearest-neighbour interpolation (CPU time, user + sys);
#   2. the same render with every display on, against the text-screen render;
#   3. real-time play on the text screen into PulseAudio's null sink, for
#      SECONDS, against xmp and openmpt123 on the same sink (CPU per second);
#   4. the graphic screen in a window under Xvfb (CPU per second).
# Runs are interleaved (one of each in turn) and each figure is the median
# of RUNS runs. Missing peers and servers are installed with apt-get.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
module=$(realpath "${1:-$here/assets/demo.mod}")
runs=${2:-5}
seconds=${3:-10}
exe="$here/build/tonvala"
[ -x "$exe" ] || { echo "build tonvala first (scripts/test or scripts/play)" >&2; exit 1; }

need=()
command -v xmp >/dev/null || need+=(xmp)
command -v openmpt123 >/dev/null || need+=(openmpt123)
command -v pulseaudio >/dev/null || need+=(pulseaudio)
command -v Xvfb >/dev/null || need+=(xvfb)
if [ ${#need[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq >&2
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${need[@]}" >&2
fi

work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# CPU seconds (user + sys) that COMMAND... used, printed on stdout.
cpu() {
  python3 - "$@" <<'PY'
import os, resource, subprocess, sys
subprocess.run(sys.argv[1:], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
r = resource.getrusage(resource.RUSAGE_CHILDREN)
print(f"{r.ru_utime + r.ru_stime:.6f}")
PY
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# A private PulseAudio with a null sink, and a private X server.
export PULSE_RUNTIME_PATH="$work/pulse"
mkdir -p "$PULSE_RUNTIME_PATH"
pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit \
  --load="module-native-protocol-unix socket=$PULSE_RUNTIME_PATH/native" \
  --load="module-null-sink sink_name=bench" >"$work/pulse.log" 2>&1 &
pids+=($!)
export PULSE_SERVER="unix:$PULSE_RUNTIME_PATH/native"
display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1600x1200x24 >"$work/xvfb.log" 2>&1 &
pids+=($!)
sleep 1

declare -A samples
add() { samples[$1]+="$2"$'\n'; }
for _ in $(seq "$runs"); do
  add render_text "$(cpu "$exe" --wav="$work/t.wav" 00000000 "$module")"
  add render_xmp "$(cpu xmp -q -i nearest -o "$work/x.wav" "$module")"
  add render_all "$(cpu "$exe" --no-window --wav="$work/g.wav" 01111000 "$module")"
  add live_text "$(cpu env SDL_AUDIODRIVER=pulseaudio "$exe" --no-window --time-limit="$seconds" 00000000 "$module")"
  add live_xmp "$(cpu timeout -s INT "$seconds" xmp -q -d pulseaudio "$module")"
  add live_openmpt "$(cpu timeout -s INT "$seconds" openmpt123 -q --no-meters "$module")"
  add live_window "$(cpu env DISPLAY="$display" SDL_AUDIODRIVER=pulseaudio "$exe" --time-limit="$seconds" 01111000 "$module")"
done

m() { printf '%s' "${samples[$1]}" | median; }
awk -v rt="$(m render_text)" -v rx="$(m render_xmp)" -v ra="$(m render_all)" \
    -v lt="$(m live_text)" -v lx="$(m live_xmp)" -v lo="$(m live_openmpt)" -v lw="$(m live_window)" \
    -v s="$seconds" -v n="$runs" -v mod="$(basename "$module")" 'BEGIN {
  printf "%s, medians of %d interleaved runs, CPU time (user + sys)\n", mod, n
  printf "render to a WAV, text screen     %8.1f ms   xmp %8.1f ms   ratio %.2f\n", rt * 1000, rx * 1000, rt / rx
  printf "render, every display on         %8.1f ms   ratio to the text screen %.2f\n", ra * 1000, ra / rt
  printf "real-time play, text screen      %7.2f %%    xmp %.2f %%   openmpt123 %.2f %%   ratio to xmp %.2f\n",
         100 * lt / s, 100 * lx / s, 100 * lo / s, lt / lx
  printf "graphic screen in a window       %7.2f %%    of a core\n", 100 * lw / s
}'
