# Shared by scripts/play and scripts/test: install what the build needs, then build.
PACKAGES=(cmake make g++ pkg-config libgtest-dev libbenchmark-dev libsdl2-dev libpulse-dev libpng-dev xvfb xauth x11-utils openbox
  pulseaudio pulseaudio-utils
  libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev libflac-dev sox ffmpeg
  man-db bsdextrautils file binutils dpkg-dev lintian desktop-file-utils shared-mime-info bash-completion zsh fish)

install_dependencies() {
  local missing=()
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}" >&2
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq >&2
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >&2
}

# install_packages PACKAGE...: as install_dependencies, for another list.
install_packages() {
  local saved=("${PACKAGES[@]}")
  PACKAGES=("$@")
  install_dependencies
  local status=$?
  PACKAGES=("${saved[@]}")
  return $status
}

jobs() { nproc 2>/dev/null || echo 2; }

# build DIR [cmake options...] [--target T...]
build() {
  local dir=$1
  shift
  local options=() targets=()
  while [ $# -gt 0 ]; do
    if [ "$1" = "--target" ]; then
      shift
      targets=("$@")
      break
    fi
    options+=("$1")
    shift
  done
  mkdir -p "$dir"
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${options[@]}" >"$dir/configure.log" 2>&1 || {
    cat "$dir/configure.log" >&2
    return 1
  }
  if [ ${#targets[@]} -gt 0 ]; then
    cmake --build "$dir" -j"$(jobs)" --target "${targets[@]}" >&2
  else
    cmake --build "$dir" -j"$(jobs)" >&2
  fi
}
