#!/usr/bin/env bash
# Key-to-sound latency and underruns of real-time play on the text screen:
# bench/latency.sh [PRESSES] [UNDERRUN_SECONDS]
#
# The program plays a module made for the purpose: its patterns alternate
# between silence (every channel's volume set to 0) and a loud square wave
# on all four channels. It runs on a pseudo-terminal and plays into
# PulseAudio's null sink, whose monitor is recorded with parec in 5 ms
# fragments. Each "+" typed on the terminal moves to the next pattern, so
# the sound turns on or off; the latency of a press is the time from writing
# the key to the first recorded sample of the new state (the sample's time
# is the arrival of its fragment less the samples after it). Then the module
# plays UNDERRUN_SECONDS untouched, and every stretch of silence of 2 ms or
# more inside a loud pattern counts as an underrun.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
presses=${1:-31}
underrun_seconds=${2:-600}
exe="$here/build/tonvala"
[ -x "$exe" ] || { echo "build tonvala first (scripts/test or scripts/play)" >&2; exit 1; }
source "$here/bench/sound_server.sh"
bench_install pulseaudio=pulseaudio pulseaudio-utils=parec

work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
bench_start_pulse "$work"
sleep 1

python3 - "$exe" "$work" "$presses" "$underrun_seconds" <<'PY'
import os, random, select, statistics, struct, subprocess, sys, threading, time

exe, work, presses, underrun_seconds = sys.argv[1], sys.argv[2], int(sys.argv[3]), float(sys.argv[4])
RATE = 48000
LOUD, QUIET = 2000, 300          # s16 levels that count as sound and as silence
QUIET_RUN = RATE // 100          # silence starts a 10 ms run of quiet samples
GAP = RATE // 500                # an underrun: 2 ms of silence inside a loud pattern

# The module: pattern 0 silences every channel, pattern 1 starts a looped
# square wave at full volume on all four; the song alternates them.
def module(positions):
    m = bytearray(b"latency".ljust(20, b"\0"))
    square = bytes([0x70] * 16 + [0x90] * 16)
    m += b"square".ljust(22, b"\0") + struct.pack(">HBBHH", len(square) // 2, 0, 64, 0, len(square) // 2)
    for _ in range(30):
        m += bytes(22) + struct.pack(">HBBHH", 0, 0, 0, 0, 1)
    m += bytes([positions, 127]) + bytes((i % 2) for i in range(positions)).ljust(128, b"\0") + b"M.K."
    silent = bytearray(64 * 16)
    loud = bytearray(64 * 16)
    for ch in range(4):
        silent[ch * 4:ch * 4 + 4] = bytes([0x00, 0x00, 0x0C, 0x00])              # volume 0
        loud[ch * 4:ch * 4 + 4] = bytes([0x01, 0xAC, 0x1C, 0x40])                # C-2, sample 1, volume 64
    return bytes(m + silent + loud + square)

path = os.path.join(work, "LATENCY.MOD")
with open(path, "wb") as f:
    f.write(module(96))

class Recorder:
    """The null sink's monitor, mono s16, with the arrival time of each fragment."""
    def __init__(self):
        self.proc = subprocess.Popen(["parec", "-d", "bench.monitor", "--raw", "--format=s16le", "--channels=1",
                                      f"--rate={RATE}", "--latency-msec=5"], stdout=subprocess.PIPE)
        self.samples = bytearray()
        self.arrivals = []           # (samples so far, arrival time)
        self.lock = threading.Lock()
        threading.Thread(target=self.run, daemon=True).start()
    def run(self):
        fd = self.proc.stdout.fileno()
        while True:
            data = os.read(fd, 4096)
            if not data:
                return
            now = time.monotonic()
            with self.lock:
                self.samples += data
                self.arrivals.append((len(self.samples) // 2, now))
    def count(self):
        with self.lock:
            return len(self.samples) // 2
    def value(self, i):
        return struct.unpack_from("<h", self.samples, 2 * i)[0]
    def time_of(self, i):
        with self.lock:
            for end, t in self.arrivals:
                if end > i:
                    return t - (end - 1 - i) / RATE
        return None
    def stop(self):
        self.proc.terminate()

def loud(v): return abs(v) >= LOUD
def quiet(v): return abs(v) <= QUIET

def player(limit):
    master, slave = os.openpty()
    env = dict(os.environ, SDL_AUDIODRIVER="pulseaudio")
    p = subprocess.Popen([exe, "--no-window", f"--time-limit={limit}", "00000000", path],
                         stdin=slave, stdout=slave, stderr=subprocess.DEVNULL, env=env, close_fds=True)
    os.close(slave)
    def drain():
        while True:
            try:
                if not os.read(master, 4096):
                    return
            except OSError:
                return
    threading.Thread(target=drain, daemon=True).start()
    return p, master

# The state the sound is in from sample START on: whether it is loud, and
# the first sample at which the other state has begun (None: not yet).
def change_after(rec, start, was_loud):
    i = start
    run = 0
    while True:
        n = rec.count()
        while i < n:
            v = rec.value(i)
            if was_loud:
                run = run + 1 if quiet(v) else 0
                if run >= QUIET_RUN:
                    return i - run + 1
            elif loud(v):
                return i
            i += 1
        time.sleep(0.005)
        if rec.count() == n and time.monotonic() > deadline[0]:
            return None

deadline = [0.0]
rec = Recorder()
time.sleep(0.5)
p, master = player(presses * 2 + 30)
# Wait for the first silent pattern to be heard: the module starts silent.
time.sleep(2.0)
latencies = []
for k in range(presses):
    time.sleep(random.uniform(0.5, 1.1))
    at = rec.count()
    was_loud = any(loud(rec.value(j)) for j in range(max(0, at - RATE // 50), at))
    pressed = time.monotonic()
    os.write(master, b"+")
    deadline[0] = pressed + 2.0
    i = change_after(rec, at, was_loud)
    if i is None:
        print(f"press {k + 1}: no change heard", file=sys.stderr)
        continue
    t = rec.time_of(i)
    latencies.append((t - pressed) * 1000)
os.write(master, b"\x1b")
p.wait()
rec.stop()
if latencies:
    print(f"key to sound, {len(latencies)} presses: median {statistics.median(latencies):.0f} ms, "
          f"min {min(latencies):.0f} ms, max {max(latencies):.0f} ms")

if underrun_seconds > 0:
    rec = Recorder()
    time.sleep(0.5)
    p, master = player(underrun_seconds)
    p.wait()
    time.sleep(0.5)
    rec.stop()
    n = rec.count()
    # Loud patterns last seconds; a short quiet stretch with loud sound on
    # both sides within the same pattern is sound that did not arrive.
    from array import array
    data = array("h", bytes(rec.samples[:2 * n]))
    gaps = 0
    i, last_loud = 0, -RATE
    while i < n:
        if abs(data[i]) >= LOUD:
            last_loud = i
            i += 1
            continue
        j = i
        while j < n and abs(data[j]) <= QUIET:
            j += 1
        if j == i:
            i += 1
            continue
        # A quiet run from i to j: loud sound just before and just after it.
        if GAP <= j - i < RATE // 4 and i - last_loud < RATE // 1000 and j < n and any(
                abs(v) >= LOUD for v in data[j:j + RATE // 1000]):
            gaps += 1
            if gaps <= 5:
                print(f"  gap of {(j - i) * 1000 / RATE:.1f} ms at {i / RATE:.2f} s", file=sys.stderr)
        i = j
    print(f"underruns in {underrun_seconds:.0f} s of play: {gaps}")
PY
