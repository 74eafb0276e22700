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

# build_trained DIR [cmake options...] [--target T...]: as build, with the
# compiler's choices guided by a profile of the programs' own hot paths.
# The profile comes from a build of the programs that counts where they go
# (DIR/pgo/train, without link-time optimisation, which does not change the
# counts), rendering the dense song to files (see train_profile). It is made
# again whenever the sources differ from those it was made from; its folder's
# name carries their digest, so every object built from an older profile is
# built again. The renders are deterministic, so the same sources on the same
# kind of processor give the same profile and programs.
# TONVALA_PGO=OFF in the environment builds without a profile.
build_trained() {
  local dir=$1
  shift
  if [ "${TONVALA_PGO:-USE}" = "OFF" ]; then
    build "$dir" -DTONVALA_PGO=OFF "$@"
    return
  fi
  local digest profile
  digest=$(source_digest)
  mkdir -p "$dir/pgo"
  profile="$(cd "$dir/pgo" && pwd)/profile-$digest"
  if [ ! -f "$profile/trained" ]; then
    find "$dir/pgo" -maxdepth 1 -name 'profile-*' -exec rm -rf {} +
    train_profile "$dir/pgo/train" "$profile"
  fi
  build "$dir" -DTONVALA_PGO=USE -DTONVALA_PGO_DIR="$profile" "$@"
}

# The digest of everything the programs are built from, and of the compiler.
source_digest() {
  {
    find app card composer display host installer mixer module platform replay tools cmake CMakeLists.txt scripts/lib/common.sh \
      -type f -print0 | sort -z | xargs -0 sha1sum
    c++ --version
  } | sha1sum | cut -c1-16
}

# train_profile TRAIN_DIR PROFILE_DIR: the counting build, and its renders:
# each program on the text screen once with every form of the mixer's loops
# that this processor runs (each form's loops are counted, not only the one
# a run picks by itself), and once with every display on.
train_profile() {
  local train=$1 profile=$2 work program form forms
  build "$train" -DTONVALA_PGO=GENERATE -DTONVALA_PGO_DIR="$profile" -DTONVALA_LTO=OFF -DTONVALA_BENCH=OFF \
    --target tonvala tonvala-s make_dense_module
  work=$(mktemp -d)
  "$train/make_dense_module" "$work/DENSE.MOD"
  forms=$("$train/tonvala" --version | sed -n 's/^mixer loops: .*(this build: \(.*\))$/\1/p' | tr -d ',')
  for program in tonvala tonvala-s; do
    for form in $forms; do
      TONVALA_VECTOR_FORM=$form "$train/$program" --version >/dev/null 2>&1 || continue
      TONVALA_VECTOR_FORM=$form train_render "$train/$program" 00000000 "$work" || return 1
    done
    train_render "$train/$program" 01111000 "$work" || return 1
  done
  rm -rf "$work"
  touch "$profile/trained"
}

# train_render PROGRAM SCREENS WORK_DIR: one training render of the dense song.
train_render() {
  "$1" --no-audio --no-window --wav="$3/out.wav" "$2" "$3/DENSE.MOD" >/dev/null && return 0
  echo "build: the training render of $1 $2 failed" >&2
  rm -rf "$3"
  return 1
}
