# Shared by the benchmark scripts (sourced): the peers and servers they need,
# and a private PulseAudio with a null sink named "bench".

# Installs the Debian packages among NAME=COMMAND pairs whose command is missing.
bench_install() {
  local need=() pair
  for pair in "$@"; do command -v "${pair#*=}" >/dev/null || need+=("${pair%%=*}"); done
  [ ${#need[@]} -eq 0 ] && return
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq >&2
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${need[@]}" >&2
}

# Starts the sound server in WORK/pulse and points the clients at it; the
# server's process id is added to the array `pids`.
bench_start_pulse() {
  export PULSE_RUNTIME_PATH="$1/pulse"
  mkdir -p "$PULSE_RUNTIME_PATH"
  pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit \
    --load="module-native-protocol-unix socket=$PULSE_RUNTIME_PATH/native" \
    --load="module-null-sink sink_name=bench" >"$1/pulse.log" 2>&1 &
  pids+=($!)
  export PULSE_SERVER="unix:$PULSE_RUNTIME_PATH/native"
}
