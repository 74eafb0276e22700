#!/usr/bin/env bash
# Whole-program cost beside two other module players, used only as timing
# peers: bench/peers.sh [MODULE] [RUNS] [SECONDS]
#
#   1. the module rendered to a WAV on the text screen, against xmp writing a
#      WAV with nearest-neighbour interpolation and openmpt123 writing one
#      with its default settings (CPU time, user + sys);
#   2. the same render with every display on, against the text-screen render
#      and against xmp's;
#   3. real-time play on the text screen into PulseAudio's null sink, against
#      xmp and openmpt123 on the same sink: the steady state, SECONDS after a
#      warm-up, of the player and the server together, every thread of each
#      (CPU per second and wakes per second, from /proc/PID/task/*/schedstat).
#      Tonvala plays on a pseudo-terminal of 80x26, so that it draws its
#      screen and status line as a user sees them; the peers play quietly;
#   4. the graphic screen in a window under Xvfb (CPU per second).
# Runs are interleaved (one of each in turn) and each figure is the median
# of RUNS runs. Missing peers and servers are installed with apt-get.
# BEFORE=path/to/an/older/tonvala measures that build in the same runs too,
# for a before-and-after table. FORM=NAME runs the programs with that form of
# the mixer's loops (TONVALA_VECTOR_FORM; FORM=avx2 gives an AVX2 machine's
# figures on one with AVX-512); the table says which form ran.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
module=$(realpath "${1:-$here/assets/demo.mod}")
runs=${2:-5}
seconds=${3:-10}
exe="$here/build/tonvala"
[ -x "$exe" ] || { echo "build tonvala first (scripts/test or scripts/play)" >&2; exit 1; }
[ -n "${FORM:-}" ] && export TONVALA_VECTOR_FORM="$FORM"
loops=$("$exe" --version | sed -n 's/^mixer loops: //p')  # refused, with its line, where the form is not here
optimised=$("$exe" --version | sed -n 's/^optimised: //p')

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

# Steady play: steady TERMINAL COMMAND...: COMMAND starts, and from WARMUP
# seconds on, for SECONDS, the CPU and the wakes (times scheduled in) of its
# process (the innermost when it is a wrapper such as timeout) and of the
# server are counted, every thread of each. TERMINAL "pty": the command runs
# on a pseudo-terminal of its own (80x26), whose output is read and thrown
# away; "none": without one. Prints "player-cpu player-wakes server-cpu
# server-wakes", CPU in seconds per second, wakes per second.
steady() {
  python3 - "$server" "$warmup" "$seconds" "$@" <<'PY'
import fcntl, os, pty, struct, subprocess, sys, termios, threading, time
server, warmup, seconds, terminal, cmd = int(sys.argv[1]), float(sys.argv[2]), float(sys.argv[3]), sys.argv[4], sys.argv[5:]
def counts(pid):
    cpu = wakes = 0
    try:
        tasks = os.listdir(f"/proc/{pid}/task")
    except FileNotFoundError:
        return 0, 0
    for t in tasks:
        try:
            with open(f"/proc/{pid}/task/{t}/schedstat") as f:
                run, _, slices = f.read().split()
            cpu += int(run); wakes += int(slices)
        except (FileNotFoundError, ProcessLookupError, ValueError):
            pass
    return cpu, wakes
def innermost(pid):
    while True:
        try:
            with open(f"/proc/{pid}/task/{pid}/children") as f:
                children = f.read().split()
        except FileNotFoundError:
            return pid
        if not children:
            return pid
        pid = int(children[0])
def on_pty(cmd):
    master, slave = pty.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 26, 80, 0, 0))
    def own_terminal():
        os.setsid()
        fcntl.ioctl(0, termios.TIOCSCTTY, 0)
    p = subprocess.Popen(cmd, stdin=slave, stdout=slave, stderr=slave, preexec_fn=own_terminal)
    os.close(slave)
    def drain():
        try:
            while os.read(master, 65536):
                pass
        except OSError:
            pass
    threading.Thread(target=drain, daemon=True).start()
    return p
if terminal == "pty":
    p = on_pty(cmd)
else:
    p = subprocess.Popen(cmd, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
time.sleep(warmup)
player = innermost(p.pid)
p0, s0, t0 = counts(player), counts(server), time.monotonic()
time.sleep(seconds)
p1, s1, t1 = counts(player), counts(server), time.monotonic()
if p.poll() is None:
    p.terminate()
p.wait()
dt = t1 - t0
print(f"{(p1[0] - p0[0]) / dt / 1e9:.6f} {(p1[1] - p0[1]) / dt:.1f} {(s1[0] - s0[0]) / dt / 1e9:.6f} {(s1[1] - s0[1]) / dt:.1f}")
PY
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# A private PulseAudio with a null sink, and a private X server.
bench_start_pulse "$work"
server=${pids[-1]}
warmup=3
display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1600x1200x24 >"$work/xvfb.log" 2>&1 &
pids+=($!)
sleep 1

declare -A samples
add() { samples[$1]+="$2"$'\n'; }
# The four steady figures of NAME, each a sample of its own: NAME_player,
# NAME_pwakes, NAME_server, NAME_swakes, and their sum NAME (player + server).
add_steady() {
  local name=$1
  shift
  read -r pc pw sc sw <<<"$(steady "$@")"
  add "${name}_player" "$pc"
  add "${name}_pwakes" "$pw"
  add "${name}_server" "$sc"
  add "${name}_swakes" "$sw"
  add "$name" "$(awk -v a="$pc" -v b="$sc" 'BEGIN { printf "%.6f", a + b }')"
}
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
    add_steady live_text_$b pty env SDL_AUDIODRIVER=pulseaudio "$p" --no-window --time-limit="$((warmup + seconds + 2))" 00000000 "$module"
    add live_window_$b "$(cpu env DISPLAY="$display" SDL_AUDIODRIVER=pulseaudio "$p" --time-limit="$seconds" 01111000 "$module")"
  done
  add render_xmp "$(cpu xmp -q -i nearest -o "$work/x.wav" "$module")"
  add render_openmpt "$(cpu openmpt123 --batch --quiet --force -o "$work/o.wav" "$module")"
  add_steady live_xmp none timeout -s INT "$((warmup + seconds + 2))" xmp -q -d pulseaudio "$module"
  add_steady live_openmpt none timeout -s INT "$((warmup + seconds + 2))" openmpt123 --quiet --batch "$module"
done

m() { printf '%s' "${samples[$1]}" | median; }
printf '%s, medians of %d interleaved runs, CPU time (user + sys); mixer loops %s; built %s\n' "$(basename "$module")" "$runs" "$loops" "$optimised"
live_line() {  # NAME LABEL: player + server, each with its wakes
  awk -v t="$(m "$1")" -v pc="$(m "$1_player")" -v pw="$(m "$1_pwakes")" -v sc="$(m "$1_server")" \
      -v sw="$(m "$1_swakes")" -v l="$2" 'BEGIN {
    printf "  %-12s %6.2f %%  (player %.2f %%, %.0f wakes/s; server %.2f %%, %.0f wakes/s)\n", l, 100 * t, 100 * pc, pw, 100 * sc, sw
  }'
}
for b in "${builds[@]}"; do
  awk -v rt="$(m render_text_$b)" -v rx="$(m render_xmp)" -v ro="$(m render_openmpt)" -v ra="$(m render_all_$b)" \
      -v lt="$(m live_text_$b)" -v lx="$(m live_xmp)" -v lw="$(m live_window_$b)" \
      -v s="$seconds" -v b="$b" -v p="${program[$b]}" 'BEGIN {
    if (b == "before") printf "before (%s):\n", p; else if (p != "") printf "after (%s):\n", p
    printf "render to a WAV, text screen     %8.1f ms   xmp %8.1f ms   ratio %.3f (%.1fx less)\n", rt * 1000, rx * 1000, rt / rx, rx / rt
    printf "                                             openmpt123 %8.1f ms   ratio %.3f (%.1fx less)\n", ro * 1000, rt / ro, ro / rt
    printf "render, every display on         %8.1f ms   ratio to the text screen %.2f, to xmp %.3f\n", ra * 1000, ra / rt, ra / rx
    printf "real-time play, text screen on a pseudo-terminal, player + server, steady: ratio to xmp %.2f\n", lt / lx
  }'
  live_line "live_text_$b" tonvala
  awk -v lw="$(m live_window_$b)" -v s="$seconds" 'BEGIN {
    printf "graphic screen in a window       %7.2f %%    of a core\n", 100 * lw / s
  }'
done
printf 'peers, real-time play, player + server, steady:\n'
live_line live_xmp xmp
live_line live_openmpt openmpt123
