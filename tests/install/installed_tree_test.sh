#!/usr/bin/env bash
# The installed programs, with the real files: `cmake --install` into a
# scratch prefix with DESTDIR, the prefix moved elsewhere, and the Debian
# package unpacked into a scratch root, each run as a user would.
#   installed_tree_test.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/tonvala-installed-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
failures=0

fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}

# check WHAT COMMAND...: the command succeeds.
check() {
  local what=$1
  shift
  "$@" || fail "$what"
}

# The files the dynamic linker opened in a run, one a line.
loaded_files() {
  { LD_DEBUG=files PULSE_SERVER=unix:/nonexistent/native "$@" 2>&1 >/dev/null || true; } |
    sed -n 's/.*file=\([^ ]*\) .*/\1/p' | sort -u
}

# A run of a tree at ROOT whose programs are in ROOT/BIN and modules in ROOT/LIB.
check_tree() {
  local name=$1 bin=$2 lib=$3 demo=$4
  echo "installed: $name" >&2
  local reference=$scratch/reference
  mkdir -p "$reference" "$scratch/$name-out"
  for program in tonvala tonvala-s; do
    [ -f "$reference/$program.wav" ] ||
      "$build/$program" --wav="$reference/$program.wav" 00000000 "$source_dir/assets/demo.mod" >/dev/null
    "$bin/$program" --wav="$scratch/$name-out/$program.wav" 00000000 "$demo" >/dev/null ||
      fail "$name: $program plays the demo"
    check "$name: $program's WAV of the demo equals the build's" \
      cmp -s "$reference/$program.wav" "$scratch/$name-out/$program.wav"
    # A program as installed holds no folder of the build; its debugging
    # information and the sanitizers' records name the sources compiled there.
    objcopy --strip-debug "$bin/$program" "$scratch/$name-out/$program.stripped"
    check "$name: $program names no build folder" \
      test -z "$(strings -a "$scratch/$name-out/$program.stripped" | grep -F "$build" | grep -v '\.cpp$')"
  done
  if [ -f "$build/tonvala-video.so" ]; then
    local video
    video=$(loaded_files "$bin/tonvala" --video="$scratch/$name-out/film.mkv" --time-limit=0.5 00000000 "$demo")
    check "$name: --video loads the installed video module" grep -qxF "$lib/tonvala-video.so" <<<"$video"
    check "$name: --video loads nothing of the build" bash -c "! grep -qF '$build' <<<'$video'"
    check "$name: the video was written" test -s "$scratch/$name-out/film.mkv"
  fi
  if [ -f "$build/tonvala-png.so" ]; then
    local picture
    picture=$(loaded_files "$bin/tonvala" --screenshot="$scratch/$name-out/shot.png" --time-limit=0.5 00000000 "$demo")
    check "$name: --screenshot loads the installed PNG module" grep -qxF "$lib/tonvala-png.so" <<<"$picture"
    check "$name: the picture was written" test -s "$scratch/$name-out/shot.png"
  fi
  if [ -f "$build/tonvala-sdl.so" ] && command -v xvfb-run >/dev/null; then
    local window
    window=$(xvfb-run -a -s "-screen 0 1280x1024x24" bash -c "$(declare -f loaded_files); \
      loaded_files '$bin/tonvala' --no-audio --time-limit=0.5 00001000 '$demo'")
    check "$name: a window loads the installed window module" grep -qxF "$lib/tonvala-sdl.so" <<<"$window"
    check "$name: a window loads nothing of the build" bash -c "! grep -qF '$build' <<<'$window'"
  fi
  # A copy made by the installer runs with the modules of this tree.
  "$bin/tonvala-install" --rate=22050 "$bin/tonvala" "$scratch/$name-out/copy" >/dev/null ||
    fail "$name: tonvala-install makes a copy"
  if [ -f "$build/tonvala-video.so" ]; then
    local copied
    copied=$(loaded_files "$scratch/$name-out/copy" --video="$scratch/$name-out/copy.mkv" --time-limit=0.5 00000000 "$demo")
    check "$name: a copy loads the tree's video module" grep -qxF "$lib/tonvala-video.so" <<<"$copied"
  fi
}

# The manual pages render without a warning and tell their names.
check_manuals() {
  local man_dir=$1 page warnings
  for page in tonvala tonvala-s tonvala-install; do
    warnings=$(MANWIDTH=80 man --warnings -l "$man_dir/$page.1.gz" 2>&1 >/dev/null)
    check "the manual page of $page renders without warnings: $warnings" test -z "$warnings"
    check "lexgrog reads the name of $page" lexgrog "$man_dir/$page.1.gz" >/dev/null
  done
}

# What bash offers for a command line that ends where the cursor is.
complete_line() {
  local completion=$1 line=$2
  bash -c '
    source /usr/share/bash-completion/bash_completion
    source "$1"
    COMP_LINE=$2
    COMP_POINT=${#COMP_LINE}
    read -ra COMP_WORDS <<<"${COMP_LINE//=/ = }"
    case $COMP_LINE in *" " | *=) COMP_WORDS+=("") ;; esac
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    _tonvala tonvala "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}" 2>/dev/null
    printf "%s\n" "${COMPREPLY[@]}"
  ' complete "$completion" "$line"
}

check_completions() {
  local share=$1
  local bash_file=$share/bash-completion/completions/tonvala
  check "bash completes --vi to --video=" grep -qxF -- "--video=" <<<"$(complete_line "$bash_file" "tonvala --vi")"
  check "bash completes --vi to the video options only" \
    test "$(complete_line "$bash_file" "tonvala --vi" | grep -cv '^--video')" = 0
  check "bash offers the four ports for --card-base=" \
    test "$(complete_line "$bash_file" "tonvala --card-base=" | sort | tr '\n' ' ')" = "0x288 0x384 0x388 0x38C "
  check "bash completes file names after --video=" \
    grep -qxF demo.mod <<<"$(cd "$source_dir/assets" && complete_line "$bash_file" "tonvala --video=")"
  check "bash offers the option characters after the machine options" \
    grep -qxF 01111000 <<<"$(complete_line "$bash_file" "tonvala --no-audio ")"
  check "bash offers modules after the option characters" \
    grep -qxF demo.mod <<<"$(cd "$source_dir/assets" && complete_line "$bash_file" "tonvala 00000000 ")"
  check "tonvala-s has the same completion" cmp -s "$bash_file" "$share/bash-completion/completions/tonvala-s"
  if command -v zsh >/dev/null; then check "the zsh completion parses" zsh -n "$share/zsh/vendor-completions/_tonvala"; fi
  if command -v fish >/dev/null; then
    local fish_file=$share/fish/vendor_completions.d/tonvala.fish
    check "the fish completion parses" fish --no-execute "$fish_file"
    check "fish offers the four ports for --card-base=" test "$(fish -c "source '$fish_file'; complete -C 'tonvala --card-base='" |
      cut -f1 | sort | tr '\n' ' ')" = "--card-base=0x288 --card-base=0x384 --card-base=0x388 --card-base=0x38C "
    check "fish completes --vi to --video" grep -q -- '^--video'$'\t' <<<"$(fish -c "source '$fish_file'; complete -C 'tonvala --vi'")"
  fi
  check "the desktop entry is valid" desktop-file-validate "$share/applications/tonvala.desktop"
  check "the desktop entry opens MOD files" grep -qx 'MimeType=audio/x-mod;' "$share/applications/tonvala.desktop"
  check "the system knows the MIME type" grep -q '"audio/x-mod"' /usr/share/mime/packages/freedesktop.org.xml
  check "the icon is a picture" bash -c "file '$share/icons/hicolor/128x128/apps/tonvala.png' | grep -q 'PNG image data, 128 x 128'"
}

# 1. cmake --install with DESTDIR, then the prefix moved elsewhere.
DESTDIR=$scratch/dest cmake --install "$build" --prefix /opt/tonvala >/dev/null
mkdir -p "$scratch/moved"
mv "$scratch/dest/opt/tonvala" "$scratch/moved/prefix"
prefix=$scratch/moved/prefix
libdir=$(find "$prefix" -type d -name tonvala -path '*/lib*' | head -n 1)
check_tree moved "$prefix/bin" "$libdir" "$prefix/share/tonvala/demo.mod"
check_manuals "$prefix/share/man/man1"
check_completions "$prefix/share"
for doc in README.md LICENSE copyright changelog.gz; do
  check "share/doc/tonvala/$doc is installed" test -s "$prefix/share/doc/tonvala/$doc"
done

# 2. The Debian package, unpacked into a scratch root.
if command -v dpkg-deb >/dev/null && command -v dpkg-shlibdeps >/dev/null; then
  cpack -G DEB -B "$scratch/package" --config "$build/CPackConfig.cmake" >"$scratch/cpack.log" 2>&1 ||
    { cat "$scratch/cpack.log" >&2; fail "cpack makes the package"; }
  deb=$(find "$scratch/package" -maxdepth 1 -name 'tonvala_*.deb' | head -n 1)
  if [ -n "$deb" ]; then
    depends=$(dpkg-deb -f "$deb" Depends)
    for library in libsdl2 libpulse0 libavcodec libpng16 libstdc++6; do
      check "the package depends on $library" grep -q "$library" <<<"$depends"
    done
    dpkg-deb -x "$deb" "$scratch/root"
    check_tree package "$scratch/root/usr/bin" "$(find "$scratch/root/usr" -type d -name tonvala -path '*/lib*' | head -n 1)" \
      "$scratch/root/usr/share/tonvala/demo.mod"
    check_manuals "$scratch/root/usr/share/man/man1"
    check_completions "$scratch/root/usr/share"
    if command -v lintian >/dev/null; then
      lintian_report=$(lintian "$deb" 2>&1 || true)
      check "lintian reports no error: $lintian_report" bash -c "! grep -q '^E:' <<<'$lintian_report'"
    fi
  fi
fi

if [ "$failures" -ne 0 ]; then
  echo "installed_tree_test: $failures failed" >&2
  exit 1
fi
echo "installed_tree_test: all passed" >&2
