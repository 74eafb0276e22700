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
# BEFORE=path/to/an/older/tonvala measures that build in the same runs too,
# for a before-and-after table.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
module=$(realpath "${1:-$here/assets/demo.mod}")
runs=${2:-5}
seconds=${3:-10}
exe="$here/build/tonvala"
[ -x "$exe" ] || { echo "build tonvala first (scripts/test or scripts/play)" >&2; exit 1; }

source "$here/bench/sound_server.sh"
bench_install xmp=xmp openmpt123=openmpt123 pulseaudio=pulseaudio xvfb=Xvfb

work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# CPU seconds (user + sys) that COMMAND... used, printed on stdout. Only the
# difference around the command counts: the interpreter's own start-up may
# run children of its own.
cpu() {
  python3 - "$@" <<'PY'
import resource, subprocess, sys
def used():
    r = resource.getrusage(resource.RUSAGE_CHILDREN)
    return r.ru_utime + r.ru_stime
before = used()
subprocess.run(sys.argv[1:], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
print(f"{used() - before:.6f}")
PY
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# A private PulseAudio with a null sink, and a private X server.
bench_start_pulse "$work"
display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1600x1200x24 >"$work/xvfb.log" 2>&1 &
pids+=($!)
sleep 1

declare -A samples
add() { samples[$1]+="$2"$'\n'; }
builds=(after)
declare -A program=([after]="$exe")
if [ -n "${BEFORE:-}" ]; then
  builds=(before after)
  program[before]=$(realpath "$BEFORE")
fi
for _ in $(seq "$runs"); do
  for b in "${builds[@]}"; do
    p=${program[$b]}
    add render_text_$b "$(cpu "$p" --wav="$work/t.wav" 00000000 "$module")"
    add render_all_$b "$(cpu "$p" --no-window --wav="$work/g.wav" 01111000 "$module")"
    add live_text_$b "$(cpu env SDL_AUDIODRIVER=pulseaudio "$p" --no-window --time-limit="$seconds" 00000000 "$module")"
    add live_window_$b "$(cpu env DISPLAY="$display" SDL_AUDIODRIVER=pulseaudio "$p" --time-limit="$seconds" 01111000 "$module")"
  done
  add render_xmp "$(cpu xmp -q -i nearest -o "$work/x.wav" "$module")"
  add live_xmp "$(cpu timeout -s INT "$seconds" xmp -q -d pulseaudio "$module")"
  add live_openmpt "$(cpu timeout -s INT "$seconds" openmpt123 --quiet --batch "$module")"
done

m() { printf '%s' "${samples[$1]}" | median; }
printf '%s, medians of %d interleaved runs, CPU time (user + sys)\n' "$(basename "$module")" "$runs"
for b in "${builds[@]}"; do
  awk -v rt="$(m render_text_$b)" -v rx="$(m render_xmp)" -v ra="$(m render_all_$b)" \
      -v lt="$(m live_text_$b)" -v lx="$(m live_xmp)" -v lo="$(m live_openmpt)" -v lw="$(m live_window_$b)" \
      -v s="$seconds" -v b="$b" -v p="${program[$b]}" 'BEGIN {
    if (b == "before") printf "before (%s):\n", p; else if (p != "") printf "after (%s):\n", p
    printf "render to a WAV, text screen     %8.1f ms   xmp %8.1f ms   ratio %.2f\n", rt * 1000, rx * 1000, rt / rx
    printf "render, every display on         %8.1f ms   ratio to the text screen %.2f\n", ra * 1000, ra / rt
    printf "real-time play, text screen      %7.2f %%    xmp %.2f %%   openmpt123 %.2f %%   ratio to xmp %.2f\n",
           100 * lt / s, 100 * lx / s, 100 * lo / s, lt / lx
    printf "graphic screen in a window       %7.2f %%    of a core\n", 100 * lw / s
  }'
done
